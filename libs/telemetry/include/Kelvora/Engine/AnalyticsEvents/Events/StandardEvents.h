/*
 * Concrete events that keep what their constructors receive and expose it through the base class's
 * hooks. Strings are taken by value and moved into private members, so a built event does not
 * depend on the caller's buffers. The base's final GetData asks for the values; a class here
 * supplies GetAdditionalData, a fixed ClassName and in some cases a Description. The inherited
 * common fields are public and separate from the constructor arguments, so they must be filled
 * before the event is written.
 */
#pragma once
// The standard events. Each one's own values begin with a second "EventName" holding the short
// name, so every event's object holds "EventName" twice: the class name, then the short name.
#include "Kelvora/Engine/AnalyticsEvents/Abstractions/Sentiment.h"
#include "Kelvora/Engine/AnalyticsEvents/Events/AnalyticsEventBase.h"

namespace Kelvora::Engine::AnalyticsEvents::Events {

class ApplicationStartedEvent final : public AnalyticsEventBase {
 public:
  explicit ApplicationStartedEvent(std::string gameLang) : m_gameLang(std::move(gameLang)) {}
  std::string Description() const override { return "App start"; }
  // A view of a string literal stays valid for the whole program; a name built at run time would
  // dangle.
  std::string_view ClassName() const override { return "ApplicationStartedEvent"; }

 protected:
  DataList GetAdditionalData() const override;

 private:
  std::string m_gameLang;
};

class LoginSuccessEvent final : public AnalyticsEventBase {
 public:
  explicit LoginSuccessEvent(std::string accountRegistrationDate)
      : m_date(std::move(accountRegistrationDate)) {}
  std::string Description() const override { return "Login Success"; }
  std::string_view ClassName() const override { return "LoginSuccessEvent"; }

 protected:
  DataList GetAdditionalData() const override;

 private:
  std::string m_date;
};

class MenuNavigationEvent final : public AnalyticsEventBase {
 public:
  // Both arguments are strings, so swapping them still compiles: the previous screen comes second.
  MenuNavigationEvent(std::string screen, std::string previousScreen)
      : m_screen(std::move(screen)), m_previous(std::move(previousScreen)) {}
  // Without a Description override the base's "No description provided" applies.
  std::string_view ClassName() const override { return "MenuNavigationEvent"; }

 protected:
  DataList GetAdditionalData() const override;

 private:
  std::string m_screen, m_previous;
};

class PlayerSentimentEvent final : public AnalyticsEventBase {
 public:
  explicit PlayerSentimentEvent(Abstractions::Sentiment sentiment) : m_sentiment(sentiment) {}
  std::string_view ClassName() const override { return "PlayerSentimentEvent"; }

 protected:
  DataList GetAdditionalData() const override;

 private:
  Abstractions::Sentiment m_sentiment;
};

class SessionEvent final : public AnalyticsEventBase {
 public:
  SessionEvent(std::string sessionId, std::string eventText)
      : m_sessionId(std::move(sessionId)), m_event(std::move(eventText)) {}
  std::string Description() const override { return "Session"; }
  std::string_view ClassName() const override { return "SessionEvent"; }

 protected:
  DataList GetAdditionalData() const override;

 private:
  std::string m_sessionId, m_event;
};

}  // namespace Kelvora::Engine::AnalyticsEvents::Events
