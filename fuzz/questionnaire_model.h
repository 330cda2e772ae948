// A plain model of the questionnaire for the fuzz targets: the line editor
// (typed keys, erasing, the recall from the last line entered) and the
// questions (the repeated phone and birth date, the tidied answers, the
// confirmation), from a list of keys to the outcome and the answers.
#pragma once

#include <string>
#include <vector>

#include "macfix/rewrite.h"
#include "terminal/terminal.h"

namespace questionnaire_model {

constexpr int kBreak = -100;  // in a key list only: the break key

// How a model run ended: the exit code, or -1 when the questions returned.
struct Ended {
  int code;
};

// The line editor: the line typed so far and the template, which holds the
// last line entered with its CR LF, each typed character written over it at
// its own position.
class EditorModel {
 public:
  explicit EditorModel(const std::vector<int>& keys) : keys_(keys) {}

  // The next line entered; a break, the end of the input or keys running out
  // end the run.
  std::string EnterLine() {
    std::string line;
    for (;;) {
      if (next_ == keys_.size()) throw Ended{255};  // the terminal presses break
      const int key = keys_[next_++];
      if (key == kBreak) throw Ended{255};
      if (key == zymro::kInputEnded) throw Ended{1};
      if (key >= 32 && key <= 255) {
        if (line.size() == static_cast<std::size_t>(zymro::kLineEditorLimit)) continue;
        if (line.size() < template_.size())
          template_[line.size()] = static_cast<char>(key);
        else
          template_ += static_cast<char>(key);
        line += static_cast<char>(key);
      } else if (key == 8 || key == 19) {
        if (!line.empty()) line.pop_back();
      } else if (key == 27 || key == 1) {
        line.clear();
      } else if (key == 4) {
        Recall(line);
      } else if (key == 6) {
        while (Recall(line)) {
        }
      } else if (key == 13) {
        template_ = line + "\r\n";
        return line;
      }
    }
  }

 private:
  bool Recall(std::string& line) const {
    if (line.size() >= template_.size()) return false;
    const unsigned char byte = static_cast<unsigned char>(template_[line.size()]);
    if (byte < 32) return false;
    line += static_cast<char>(byte);
    return true;
  }

  const std::vector<int>& keys_;
  std::size_t next_ = 0;
  std::string template_;
};

struct ProfileModel {
  std::string first, last, city, state, upload, capture, phone, birth_date, graphics;
};

inline std::string Completed(std::string path, const std::string& suffix,
                             const std::string& fallback) {
  if (path.size() == 1) path += suffix;
  if (path.size() > 2 && path.back() != '\\') path += '\\';
  return path.empty() ? fallback : path;
}

// Asks the questions of the model; the exit code of the run, -1 when the
// answers are confirmed.
inline int AskModel(const std::vector<int>& keys, ProfileModel& p) {
  EditorModel editor(keys);
  try {
    p.first = editor.EnterLine();
    p.last = editor.EnterLine();
    p.city = editor.EnterLine();
    if (const std::size_t comma = p.city.find(','); comma != std::string::npos)
      p.city.erase(comma, 1);
    p.state = editor.EnterLine();
    p.upload = Completed(editor.EnterLine(), ":\\ZYMRO\\", "C:\\ZYMRO\\");
    p.capture = Completed(editor.EnterLine(), ":\\zymro\\", "c:\\zymro\\");
    do p.phone = editor.EnterLine();
    while (p.phone.size() != static_cast<std::size_t>(zymro::macfix::kPhoneLength));
    do p.birth_date = editor.EnterLine();
    while (p.birth_date.size() != static_cast<std::size_t>(zymro::macfix::kBirthDateLength));
    const std::string graphics = editor.EnterLine();
    p.graphics = !graphics.empty() && (graphics[0] == 'Y' || graphics[0] == 'y') ? "Y" : "N";
    const std::string confirmation = editor.EnterLine();
    if (!confirmation.empty() && (confirmation[0] == 'N' || confirmation[0] == 'n')) return 0;
    return -1;
  } catch (const Ended& ended) {
    return ended.code;
  }
}

inline std::string AsString(const zymro::String255& text) {
  return std::string(reinterpret_cast<const char*>(text.data()),
                     static_cast<std::size_t>(text.length()));
}

// Whether the program's answers are the model's.
inline bool SameAnswers(const zymro::macfix::UserProfile& got, const ProfileModel& p) {
  return AsString(got.FirstName) == p.first && AsString(got.LastName) == p.last &&
         AsString(got.City) == p.city && AsString(got.State) == p.state &&
         AsString(got.UploadPath) == p.upload && AsString(got.CapturePath) == p.capture &&
         AsString(got.Phone) == p.phone && AsString(got.BirthDate) == p.birth_date &&
         AsString(got.Graphics) == p.graphics;
}

}  // namespace questionnaire_model
