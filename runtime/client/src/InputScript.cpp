/*
 * Drives the client from a text script by turning its lines into SDL events. Parse checks the
 * whole text first and builds a list of steps. Advance, called repeatedly with the current time
 * and the lines seen so far, carries out steps from m_next on until one has to wait. A step that
 * spans several calls keeps its progress in members such as m_clickHeld, m_nextClick and
 * m_dragFrame, which it resets when done. The probe's callbacks tell it what is on screen.
 */
#include "InputScript.h"

#include <SDL2/SDL.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <tuple>

#include <fmt/format.h>

#include <Engine/Platform/SdlInput.h>
#include <Zr/Exceptions.h>

namespace ZibbleRaiders::Client {

namespace {

// The SDL scancode of an input-system key name ("w", "space", "F6"), or none.
SDL_Scancode ScancodeOf(const std::string& name) {
  // Searches by the engine's own key names, so scripts and the input system agree on spelling. The
  // comparison is exact, including case.
  for (int code = 0; code < SDL_NUM_SCANCODES; ++code)
    if (Zr::Engine::Platform::KeyName(code) == name) return static_cast<SDL_Scancode>(code);
  return SDL_SCANCODE_UNKNOWN;
}

// SDL numbers its buttons from 1, so 0 is free to mean an unknown name; Parse relies on that.
Uint8 MouseButtonOf(const std::string& name) {
  if (name == "left") return SDL_BUTTON_LEFT;
  if (name == "right") return SDL_BUTTON_RIGHT;
  if (name == "middle") return SDL_BUTTON_MIDDLE;
  return 0;
}

// The key is identified by scancode alone. The keycode and modifiers stay zero, so a receiver that
// reads those sees no key.
SDL_Event KeyEvent(const std::string& key, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = ScancodeOf(key);
  return e;
}

SDL_Event ButtonEvent(Uint8 button, bool down, float x, float y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = static_cast<Sint32>(std::lround(x));
  e.button.y = static_cast<Sint32>(std::lround(y));
  return e;
}

// One character typed: SDL's text event carries its UTF-8 bytes.
SDL_Event TextEvent(const std::string& character) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // Cuts to the buffer's size and always terminates. A UTF-8 character takes at most four bytes,
  // well within it.
  SDL_strlcpy(e.text.text, character.c_str(), sizeof(e.text.text));
  return e;
}

// The text split into characters (UTF-8 sequences kept whole).
std::vector<std::string> CharactersOf(const std::string& text) {
  std::vector<std::string> out;
  for (const char c : text) {
    // Continuation bytes have 10 as their top two bits. For "é", bytes C3 A9, C3 masks to C0 and
    // starts a character, while A9 masks to 80 and joins it. The empty test keeps out.back() valid
    // when the text begins with a continuation byte.
    if (out.empty() || (static_cast<unsigned char>(c) & 0xC0) != 0x80)
      out.emplace_back(1, c);
    else
      out.back() += c;
  }
  return out;
}

// Position and relative movement are rounded separately: moving by 0.4 to x 0.8 reports x as 1 and
// xrel as 0.
SDL_Event MotionEvent(float x, float y, float dx, float dy) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = static_cast<Sint32>(std::lround(x));
  e.motion.y = static_cast<Sint32>(std::lround(y));
  e.motion.xrel = static_cast<Sint32>(std::lround(dx));
  e.motion.yrel = static_cast<Sint32>(std::lround(dy));
  return e;
}

}  // namespace

void PushToWindow(const SDL_Event& e) {
  // SDL_PushEvent wants a non-const pointer and copies the event into its queue, so a local copy
  // is enough.
  SDL_Event copy = e;
  SDL_PushEvent(&copy);
}

// The path is passed on as the source name for error messages. An empty file gives a script with
// no steps.
InputScript InputScript::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Zr::ArgumentException(fmt::format("--input-script: cannot read '{0}'", file.string()));
  std::stringstream text;
  text << in.rdbuf();
  return Parse(text.str(), file.string());
}

// Throws at the first bad line, before any step has run, with a message such as "a.txt:3: unknown
// step 'jump'".
InputScript InputScript::Parse(const std::string& text, const std::string& source) {
  InputScript script;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    // Comments are cut before anything else is read, so the text of a wait, type or until-text
    // step cannot contain '#'.
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string command;
    if (!(words >> command)) continue;
    const auto fail = [&](const std::string& why) {
      return Zr::ArgumentException(fmt::format("{0}:{1}: {2}", source, number, why));
    };
    const auto number_ = [&](const char* what) {
      std::string word;
      if (!(words >> word)) throw fail(fmt::format("'{0}' needs {1}", command, what));
      try {
        std::size_t used = 0;
        // stod stops at the first character it cannot use, so "12px" gives 12 with used at 2; the
        // length check refuses it. It also accepts "nan" and "inf", hence isfinite. The catch
        // below turns each of these into an error naming the line.
        const double v = std::stod(word, &used);
        if (used != word.size() || !std::isfinite(v)) throw std::invalid_argument(word);
        return v;
      } catch (const std::exception&) {
        throw fail(fmt::format("'{0}' is not a number", word));
      }
    };
    const auto upOrDown = [&]() {
      std::string word;
      words >> word;
      if (word != "down" && word != "up") throw fail(fmt::format("'{0}' needs down or up", command));
      return word == "down";
    };
    Step step;
    step.Line = number;
    if (command == "wait") {
      step.Type = Kind::Wait;
      // Takes the rest of the line with its inner spaces. The trim below also removes the '\r'
      // that a file with CRLF endings leaves, as the file is read in binary.
      std::getline(words >> std::ws, step.Text);
      while (!step.Text.empty() && std::isspace(static_cast<unsigned char>(step.Text.back())))
        step.Text.pop_back();
      if (step.Text.empty()) throw fail("'wait' needs the text of a line to wait for");
    } else if (command == "sleep") {
      step.Type = Kind::Sleep;
      step.Seconds = number_("a number of seconds");
      if (step.Seconds < 0) throw fail("'sleep' needs a number of seconds of 0 or more");
    } else if (command == "key") {
      step.Type = Kind::Key;
      if (!(words >> step.Text)) throw fail("'key' needs a key name");
      // Checked here so that the lookup in Advance is sure to find a scancode.
      if (ScancodeOf(step.Text) == SDL_SCANCODE_UNKNOWN)
        throw fail(fmt::format("unknown key '{0}'", step.Text));
      step.Down = upOrDown();
    } else if (command == "mouse") {
      step.Type = Kind::MouseButton;
      if (!(words >> step.Text) || MouseButtonOf(step.Text) == 0)
        throw fail("'mouse' needs a button: left, right or middle");
      step.Down = upOrDown();
      // The point is optional, but x needs y. Without one, the button event goes wherever the
      // scripted pointer last was.
      if (words >> std::ws; !words.eof()) {
        step.X = static_cast<float>(number_("x and y"));
        step.Y = static_cast<float>(number_("x and y"));
        step.HasPoint = true;
      }
    } else if (command == "move") {
      step.Type = Kind::MouseMove;
      step.X = static_cast<float>(number_("dx and dy"));
      step.Y = static_cast<float>(number_("dx and dy"));
    } else if (command == "click") {
      step.Type = Kind::Click;
      // A point, or the name of an element to click at its centre once it is shown.
      words >> std::ws;
      // The first character decides: "click 120 40" is a point and "click Play" a name. A name
      // that starts with a digit, '-' or '.' is therefore read as a number.
      if (const int next = words.peek(); next != EOF && (std::isdigit(next) || next == '-' || next == '.')) {
        step.X = static_cast<float>(number_("x and y"));
        step.Y = static_cast<float>(number_("x and y"));
        step.HasPoint = true;
      } else if (!(words >> step.Text)) {
        throw fail("'click' needs x and y or the name of an element");
      }
    } else if (command == "click-if-shown") {
      step.Type = Kind::ClickIfShown;
      if (!(words >> step.Text)) throw fail("'click-if-shown' needs the name of an element");
    } else if (command == "click-until-gone") {
      step.Type = Kind::ClickUntilGone;
      if (!(words >> step.Text)) throw fail("'click-until-gone' needs the name of an element and seconds");
      step.Seconds = number_("a number of seconds");
      if (step.Seconds <= 0) throw fail("'click-until-gone' needs a number of seconds above 0");
    } else if (command == "drag") {
      step.Type = Kind::Drag;
      if (!(words >> step.Text)) throw fail("'drag' needs the name of an element and dx dy");
      step.X = static_cast<float>(number_("dx and dy"));
      step.Y = static_cast<float>(number_("dx and dy"));
    } else if (command == "until-shown") {
      step.Type = Kind::Shown;
      if (!(words >> step.Text)) throw fail("'until-shown' needs the name of an element");
      // Refuses "|A", "A|" and "A||B", so that splitting at the bars in Advance yields no empty
      // name.
      if (step.Text.front() == '|' || step.Text.back() == '|' || step.Text.find("||") != std::string::npos)
        throw fail(fmt::format("'{0}' names an empty element", step.Text));
    } else if (command == "until-text") {
      step.Type = Kind::ShownText;
      if (!(words >> step.Text)) throw fail("'until-text' needs the name of an element and its text");
      std::getline(words >> std::ws, step.Expected);
      while (!step.Expected.empty() && std::isspace(static_cast<unsigned char>(step.Expected.back())))
        step.Expected.pop_back();
      if (step.Expected.empty()) throw fail("'until-text' needs the text the element must read");
    } else if (command == "until-count") {
      step.Type = Kind::ShownCount;
      if (!(words >> step.Text)) throw fail("'until-count' needs the name of an element and a count");
      const double count = number_("a count");
      // A count of 0 would pass at once, since Advance waits for at least that many. Fractions
      // such as 2.5 fail the floor test.
      if (count < 1 || count != std::floor(count)) throw fail("'until-count' needs a count of 1 or more");
      step.Count = static_cast<int>(count);
    } else if (command == "until-frame") {
      step.Type = Kind::Frame;
      const double frame = number_("a frame number");
      if (frame < 0 || frame != std::floor(frame)) throw fail("'until-frame' needs a frame number");
      step.Frame = static_cast<long>(frame);
    } else if (command == "type") {
      step.Type = Kind::Type;
      std::getline(words >> std::ws, step.Text);
      while (!step.Text.empty() && std::isspace(static_cast<unsigned char>(step.Text.back())))
        step.Text.pop_back();
      if (step.Text.empty()) throw fail("'type' needs the text to type");
    } else if (command == "fixed-clock") {
      // Read before the start, not a step.
      script.m_fixedClock = true;
      // The continue below skips the shared check for leftover words, so this branch makes its
      // own. The flag holds for the whole script, wherever the line stands.
      std::string extra;
      if (words >> extra) throw fail(fmt::format("'{0}' after the step", extra));
      continue;
    } else if (command == "screenshot") {
      step.Type = Kind::Screenshot;
      if (!(words >> step.Text)) throw fail("'screenshot' needs a file name");
    } else if (command == "quit") {
      step.Type = Kind::Quit;
    } else {
      throw fail(fmt::format("unknown step '{0}'", command));
    }
    std::string extra;
    // Refuses leftover words: "sleep 1 2" fails on '2'. Wait and type have already taken the rest
    // of their line as text.
    if (words.clear(), words >> extra; !extra.empty() && step.Type != Kind::Wait && step.Type != Kind::Type)
      throw fail(fmt::format("'{0}' after the step", extra));
    script.m_steps.push_back(std::move(step));
  }
  return script;
}

// In the switch, break means the step is done and the next one starts in the same call; return
// leaves it current for the next call. The caller must pass lines as a list that only grows,
// because m_seenLines is an index into it, and now in seconds.
void InputScript::Advance(double now, const std::vector<std::string>& lines,
                          const std::function<void(const SDL_Event&)>& push, const Probe& probe) {
  // Without a Locate callback nothing counts as shown: steps that need an element wait, and
  // click-if-shown is skipped.
  const auto locate = [&probe](const std::string& name) -> std::optional<std::pair<float, float>> {
    return probe.Locate ? probe.Locate(name) : std::nullopt;
  };
  while (m_next < m_steps.size()) {
    const Step& step = m_steps[m_next];
    switch (step.Type) {
      case Kind::Wait: {
        bool found = false;
        // The matching line is consumed too, so two equal waits need two matching lines. Since
        // m_seenLines moves only here, lines that arrived during other steps are still examined.
        for (; m_seenLines < lines.size() && !found; ++m_seenLines)
          found = lines[m_seenLines].find(step.Text) != std::string::npos;
        if (!found) return;
        break;
      }
      case Kind::Sleep:
        // A negative value means no sleep is running, so the deadline is set once: "sleep 2.5"
        // reached at 10 ends at 12.5. It is reset for the next sleep.
        if (m_sleepUntil < 0) m_sleepUntil = now + step.Seconds;
        if (now < m_sleepUntil) return;
        m_sleepUntil = -1;
        break;
      case Kind::Key:
        push(KeyEvent(step.Text, step.Down));
        break;
      case Kind::MouseButton:
        if (step.HasPoint) {
          m_mouseX = step.X;
          m_mouseY = step.Y;
        }
        push(ButtonEvent(MouseButtonOf(step.Text), step.Down, m_mouseX, m_mouseY));
        break;
      case Kind::MouseMove:
        // Sent before the members change, so both use the old position: from (100, 50), "move 10
        // -5" reports (110, 45) and both members then match it.
        push(MotionEvent(m_mouseX + step.X, m_mouseY + step.Y, step.X, step.Y));
        m_mouseX += step.X;
        m_mouseY += step.Y;
        break;
      case Kind::ClickIfShown:
        // A screen that only some runs bring (a prize after a win): clicked when it is there.
        if (!m_clickHeld && !locate(step.Text)) break;
        // From here on it is an ordinary click. The test above is skipped while the button is
        // held, so the release is sent even if the press made the element vanish.
        [[fallthrough]];
      case Kind::Click:
        // Pressed in one frame and released in the next, as a hand clicks.
        if (!m_clickHeld) {
          if (!step.HasPoint) {
            // As a hand waits for a greyed-out button to light up.
            const auto at = locate(step.Text);
            // Waits with no time limit. Without a Pressable callback, being shown is enough.
            if (!at || (probe.Pressable && !probe.Pressable(step.Text))) return;
            std::tie(m_mouseX, m_mouseY) = *at;
            if (probe.Note)
              probe.Note(fmt::format("input script: click {0} at ({1:.0f}, {2:.0f})", step.Text, m_mouseX,
                                     m_mouseY));
          } else {
            m_mouseX = step.X;
            m_mouseY = step.Y;
          }
          // The motion comes first so that the pointer is already at the point when the button
          // goes down.
          push(MotionEvent(m_mouseX, m_mouseY, 0, 0));
          push(ButtonEvent(SDL_BUTTON_LEFT, true, m_mouseX, m_mouseY));
          m_clickHeld = true;
          return;
        }
        push(ButtonEvent(SDL_BUTTON_LEFT, false, m_mouseX, m_mouseY));
        m_clickHeld = false;
        break;
      case Kind::ClickUntilGone: {
        // Clicked once it is shown, then again every few seconds for as long as it stays: a
        // button whose press may not take at once.
        if (m_clickHeld) {
          // Returns after the release, so the element is looked up again in a later call, once the
          // press has had a chance to take effect.
          push(ButtonEvent(SDL_BUTTON_LEFT, false, m_mouseX, m_mouseY));
          m_clickHeld = false;
          return;
        }
        const auto at = locate(step.Text);
        if (!at) {
          // A negative m_nextClick means no click was made yet, which tells an element that has
          // not appeared from one that has gone. Going away is tested before the time, so the step
          // ends without waiting out the pause.
          if (m_nextClick < 0) return;  // not shown yet
          m_nextClick = -1;
          break;
        }
        if (m_nextClick >= 0 && now < m_nextClick) return;
        if (probe.Pressable && !probe.Pressable(step.Text)) return;
        std::tie(m_mouseX, m_mouseY) = *at;
        if (probe.Note)
          probe.Note(
              fmt::format("input script: click {0} at ({1:.0f}, {2:.0f})", step.Text, m_mouseX, m_mouseY));
        push(MotionEvent(m_mouseX, m_mouseY, 0, 0));
        push(ButtonEvent(SDL_BUTTON_LEFT, true, m_mouseX, m_mouseY));
        m_clickHeld = true;
        // The pause counts from the press: pressed at 20 with 3 seconds, the next press comes at
        // 23 or later.
        m_nextClick = now + step.Seconds;
        return;
      }
      case Kind::Drag:
        // Pressed at the element's centre, moved in two frames, released in the next.
        if (m_dragFrame == 0) {
          const auto at = locate(step.Text);
          if (!at) return;
          std::tie(m_dragX, m_dragY) = *at;
          if (probe.Note)
            probe.Note(fmt::format("input script: drag {0} from ({1:.0f}, {2:.0f}) by ({3:.0f}, {4:.0f})",
                                   step.Text, m_dragX, m_dragY, step.X, step.Y));
          m_mouseX = m_dragX;
          m_mouseY = m_dragY;
          push(MotionEvent(m_mouseX, m_mouseY, 0, 0));
          push(ButtonEvent(SDL_BUTTON_LEFT, true, m_mouseX, m_mouseY));
          m_dragFrame = 1;
          return;
        }
        if (m_dragFrame <= 2) {
          // From (100, 200) by (40, -20), frame 1 moves to (120, 190) and frame 2 to (140, 180);
          // the third is the release. The divisor must match the limit in the test above, or the
          // drag ends off its target.
          const float x = m_dragX + step.X * static_cast<float>(m_dragFrame) / 2;
          const float y = m_dragY + step.Y * static_cast<float>(m_dragFrame) / 2;
          push(MotionEvent(x, y, x - m_mouseX, y - m_mouseY));
          m_mouseX = x;
          m_mouseY = y;
          ++m_dragFrame;
          return;
        }
        push(ButtonEvent(SDL_BUTTON_LEFT, false, m_mouseX, m_mouseY));
        m_dragFrame = 0;
        break;
      case Kind::Shown: {
        // "A|B": whichever of them comes first.
        bool shown = false;
        for (std::size_t from = 0; !shown && from <= step.Text.size();) {
          // Capping at the size handles the last name. For "A|BC", bar is 1 and then 4, giving "A"
          // and "BC"; from becomes 5, past the size, and the loop ends.
          const std::size_t bar = std::min(step.Text.find('|', from), step.Text.size());
          shown = locate(step.Text.substr(from, bar - from)).has_value();
          from = bar + 1;
        }
        if (!shown) return;
        break;
      }
      case Kind::ShownText:
        // The whole text must be equal; containing it is not enough.
        if (!probe.TextOf || probe.TextOf(step.Text) != step.Expected) return;
        break;
      case Kind::ShownCount:
        if (!probe.CountShown || probe.CountShown(step.Text) < step.Count) return;
        break;
      case Kind::Frame:
        // A frame already passed counts as reached, so a late check cannot miss it.
        if (!probe.MatchFrame || probe.MatchFrame() < step.Frame) return;
        break;
      case Kind::Type:
        // Once a field has the keyboard, one text event a character, as the keyboard sends them.
        if (probe.TextInputActive && !probe.TextInputActive()) return;
        // All characters go out in one call. Without a TextInputActive callback they are sent at
        // once.
        for (const std::string& character : CharactersOf(step.Text)) push(TextEvent(character));
        break;
      case Kind::Screenshot:
        // The window saves it after this frame's drawing, so the steps after it wait for the next
        // frame: a `quit` right behind it would close the window before the picture is taken.
        if (!m_screenshot.empty()) return;
        m_screenshot = step.Text;
        // Advanced by hand because the return skips the shared increment; otherwise the same
        // screenshot would be asked for again. While a name is still pending, a second screenshot
        // step waits above.
        ++m_next;
        return;
      case Kind::Quit: {
        // A window takes it as its close button.
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        push(quit);
        m_quit = true;
        break;
      }
    }
    // Reached by break alone, so "key w down" and the start of a following sleep fall in the same
    // call.
    ++m_next;
  }
}

}  // namespace ZibbleRaiders::Client
