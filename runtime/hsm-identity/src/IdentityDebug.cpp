/*
 * Shows the state of the identity and time services as text on four labels. Update asks each
 * injected service for its current values and rewrites the labels, and nothing is remembered
 * between calls. The two services are handled apart, so when one is null the labels of the other
 * still work.
 */
#include "ZibbleRaiders/HSM/Identity/IdentityDebug.h"

#include <ZibbleRaiders/Utils/DateTimeSerialization.h>
#include <Zr/Exceptions.h>

namespace {
std::string TimeText(std::chrono::system_clock::time_point t) {
  return DateTimeSerialization::DateToString(t);
}
}  // namespace

std::string IdentityDebug::TaskText(const Kelvora::Identity::Client::Threading::Task<void>& task) {
  using Kelvora::Identity::Client::Threading::TaskStatus;
  // The order of these checks matters: an invalid task is never asked for its state, and the
  // exception is read only once the task has completed.
  if (!task.IsValid()) return "null";
  if (!task.IsCompleted()) return "Is running";
  if (task.IsFaulted()) {
    // A stored exception pointer cannot be inspected directly, so it is thrown again here to get
    // at its message.
    try {
      std::rethrow_exception(task.Exception());
    } catch (const std::exception& e) {
      return e.what();
    } catch (...) {
      return "Faulted";
    }
  }
  if (task.IsCanceled()) return "Cancelled";
  return "Completed successfully";
}

void IdentityDebug::Update() {
  auto set = [](Zr::Engine::Ref<Zr::Engine::UI::Text>& text, const std::string& value) {
    // A label that is unset or already destroyed is skipped.
    if (text.Alive()) text->SetText(value);
  };
  if (m_identity) {
    // A Zr::Exception from reading the token becomes the label's text, so the status label below
    // is still updated.
    try {
      set(m_access, "Access Token Expires: \t" + TimeText(m_identity->GetAccessToken().ExpiresAt()));
    } catch (const Zr::Exception& e) {
      set(m_access, std::string("Access Token Expires: \t") + e.what());
    }
    set(m_status,
        "Status:\t\t\t\t" + Kelvora::Identity::Client::Abstractions::ToString(m_identity->ServiceStatus()));
  }
  if (m_time) {
    try {
      set(m_timeNow, "TimeNow:\t\t\t\t" + TimeText(m_time->TimeNow()));
    } catch (const Zr::Exception& e) {
      set(m_timeNow, std::string("TimeNow:\t\t\t\t") + e.what());
    }
    set(m_task, "Task:\t\t\t\t" + TaskText(m_time->RefreshTask()));
  }
}

void IdentityDebug::Reflect(Zr::ClassBuilder<IdentityDebug>& c) {
  c.Name("IdentityDebug")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&IdentityDebug::m_access>("m_access")
      .Field<&IdentityDebug::m_timeNow>("m_timeNow")
      .Field<&IdentityDebug::m_status>("m_status")
      .Field<&IdentityDebug::m_task>("m_task")
      .Inject<&IdentityDebug::m_identity>("m_identity")
      .Inject<&IdentityDebug::m_time>("m_time");
}
