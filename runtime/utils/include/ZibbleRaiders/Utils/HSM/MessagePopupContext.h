#pragma once
// The context through which flow states hand texts to the two generic popups: a header, a message
// and the message's format arguments. A state writes them, then takes the exit that leads to the
// popup the graph shows.
#include <memory>
#include <string>
#include <vector>

#include <Kelvora/HSM/Runtime/Context/Context.h>

#include <Engine/GameObject.h>
#include <Zr/Reflection.h>

namespace ZibbleRaiders::HSM {

class IMessagePopupContext : public ::Kelvora::HSM::IHSMContext {
 public:
  virtual const std::string& Header() const = 0;
  virtual void SetHeader(std::string header) = 0;
  virtual const std::string& Message() const = 0;
  virtual void SetMessage(std::string message) = 0;
  virtual const std::vector<std::string>& MessageArguments() const = 0;
  virtual void SetMessageArguments(std::vector<std::string> arguments) = 0;
  static void Reflect(Zr::ClassBuilder<IMessagePopupContext>& c) {
    c.Name("ZibbleRaiders.HSM.IMessagePopupContext").Interface().Base<::Kelvora::HSM::IHSMContext>();
  }
};

// A behaviour on a screen template that provides itself as IMessagePopupContext; it starts empty.
class MessagePopupContext final : public Zr::Engine::Behaviour,
                                  public IMessagePopupContext,
                                  public ::Kelvora::HSM::IHSMContextBinding {
 public:
  const std::string& Header() const override { return m_header; }
  void SetHeader(std::string header) override { m_header = std::move(header); }
  const std::string& Message() const override { return m_message; }
  void SetMessage(std::string message) override { m_message = std::move(message); }
  const std::vector<std::string>& MessageArguments() const override { return m_messageArguments; }
  void SetMessageArguments(std::vector<std::string> arguments) override {
    m_messageArguments = std::move(arguments);
  }
  ::Kelvora::HSM::ProvidedContextList ProvidedContext() override {
    return {{Zr::TypeOf<IMessagePopupContext>(), ::Kelvora::HSM::ContextOf<IMessagePopupContext>(this)}};
  }
  static void Reflect(Zr::ClassBuilder<MessagePopupContext>& c) {
    c.Name("ZibbleRaiders.HSM.MessagePopupContext")
        .Base<Zr::Engine::Behaviour>()
        .Base<IMessagePopupContext>()
        .Base<::Kelvora::HSM::IHSMContextBinding>()
        .Constructor<>();
  }

 private:
  std::string m_header;
  std::string m_message;
  std::vector<std::string> m_messageArguments;
};

}  // namespace ZibbleRaiders::HSM
