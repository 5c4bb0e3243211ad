#pragma once
// The error screen's root element: the failure's message and stack trace with Copy and Exit. It
// clones its layout ("UI/ErrorModal/ErrorModal") into itself when it wakes and finds its parts by
// name: the labels "Condition" and "Stacktrace" and the buttons "Copy" and "Exit".
#include <functional>
#include <string>
#include <vector>

#include <Engine/GameObject.h>

namespace Kelvora::CrashReporting::UI::ErrorModal {

class ErrorModal final : public Zr::Engine::Behaviour {
 public:
  static constexpr const char* LayoutAddress = "UI/ErrorModal/ErrorModal";
  static constexpr const char* StyleClass = "error-screen";

  // Also shown by the labels' texts.
  void SetCondition(std::string condition);
  void SetStackTrace(std::string stackTrace);
  const std::string& Condition() const noexcept { return m_condition; }
  const std::string& StackTrace() const noexcept { return m_stackTrace; }
  const std::vector<std::string>& StyleClasses() const noexcept { return m_styleClasses; }
  // The named parts of the layout (null until the layout is cloned, or when it lacks one).
  Zr::Engine::GameObject* Part(std::string_view name) const;

  // The buttons' clicks: the clipboard gets "<condition>: <stack trace>"; Exit ends the process.
  void OnCopyClicked();
  void OnExitClicked();
  // What Exit does (std::exit(0) by default); tests and the window backend replace it.
  static std::function<void()>& QuitApplication();

  static void Reflect(Zr::ClassBuilder<ErrorModal>& c) {
    c.Name("Kelvora.CrashReporting.UI.ErrorModal.ErrorModal")
        .Base<Zr::Engine::Behaviour>()
        .Method<&ErrorModal::OnCopyClicked>("OnCopyClicked")
        .Method<&ErrorModal::OnExitClicked>("OnExitClicked");
  }

 protected:
  void Awake() override;

 private:
  std::string m_condition, m_stackTrace;
  std::vector<std::string> m_styleClasses;
  void ShowTexts();
  Zr::Engine::GameObject* m_layout = nullptr;
};

}  // namespace Kelvora::CrashReporting::UI::ErrorModal
