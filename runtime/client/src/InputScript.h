#pragma once
// A scripted player: keyboard and mouse events read from a text file and handed to the client as
// SDL events at their time, so that they take the road a person's input takes (in a window through
// SDL's event queue, headless straight into the same translator). The format is in the README.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

union SDL_Event;

namespace ZibbleRaiders::Client {

class InputScript {
 public:
  enum class Kind {
    Wait,
    Sleep,
    Key,
    MouseButton,
    MouseMove,
    ClickIfShown,
    Click,
    ClickUntilGone,
    Drag,
    Shown,
    ShownText,
    ShownCount,
    Frame,
    Type,
    Screenshot,
    Quit
  };
  struct Step {
    Kind Type = Kind::Sleep;
    int Line = 0;
    // Wait: the text to wait for; Key, MouseButton: the key or button name; Click, Drag, Shown:
    // the element's name or path (a Click at a point has none); Type: the text to type
    std::string Text;
    std::string Expected;  // ShownText: what the element must read
    bool Down = false;
    double Seconds = 0;
    float X = 0, Y = 0;  // window units from the top-left corner, or a motion for MouseMove
    bool HasPoint = false;
    long Frame = 0;
    int Count = 0;  // ShownCount: how many must show
  };

  // What the steps read from the running client: the centre of a shown element in window units
  // (none while it is not shown), and the verified frame of the match (-1 outside a match).
  struct Probe {
    std::function<std::optional<std::pair<float, float>>(const std::string&)> Locate;
    std::function<long()> MatchFrame;
    // The text a shown element reads (none while it is not shown or has no text).
    std::function<std::optional<std::string>(const std::string&)> TextOf;
    // How many elements of that name (or at that path) are shown.
    std::function<int(const std::string&)> CountShown;
    // False while the element is a button that cannot be pressed yet (greyed out).
    std::function<bool(const std::string&)> Pressable;
    // Where an element was found, for the trace.
    std::function<void(const std::string&)> Note;
    // Whether a text field has the keyboard (typing waits for it, as a hand waits for the caret).
    std::function<bool()> TextInputActive;
  };

  // Throws Zr::ArgumentException naming the file and the line of the first step it cannot read.
  static InputScript Load(const std::filesystem::path& file);
  static InputScript Parse(const std::string& text, const std::string& source);

  // Runs every step whose time has come (called once a frame); `lines` is what the client has
  // printed so far, `now` a steady time in seconds. Events go to `push`.
  void Advance(double now, const std::vector<std::string>& lines,
               const std::function<void(const SDL_Event&)>& push, const Probe& probe = {});
  bool Finished() const { return m_next >= m_steps.size(); }
  bool QuitRequested() const { return m_quit; }
  // The file a `screenshot` step asked for since the last call, or empty.
  std::string TakeScreenshotRequest() { return std::exchange(m_screenshot, {}); }
  const std::vector<Step>& Steps() const { return m_steps; }
  // `fixed-clock`: the engine's clock moves by a fixed step a frame, so that pictures repeat.
  bool FixedClock() const { return m_fixedClock; }

 private:
  std::vector<Step> m_steps;
  std::size_t m_next = 0;
  std::size_t m_seenLines = 0;  // a wait looks only at lines after the last match
  double m_sleepUntil = -1;
  float m_mouseX = 0, m_mouseY = 0;
  bool m_quit = false;
  bool m_clickHeld = false;
  bool m_fixedClock = false;
  int m_dragFrame = 0;
  double m_nextClick = -1;  // ClickUntilGone: when the next click is due
  float m_dragX = 0, m_dragY = 0;
  std::string m_screenshot;
};

// Puts an event on SDL's queue, where the window's next pump finds it.
void PushToWindow(const SDL_Event& e);

}  // namespace ZibbleRaiders::Client
