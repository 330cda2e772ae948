// The sample answers of the macro updater: the one set of answers that the
// tests type at its questions, give it as the lines of a batch run, find in
// the profile it fills and seed its fuzz targets with. A case folder takes
// them through its `answers` lines (tests/e2e/cases/README.md), a C++ test
// through SampleAnswers below, and a test that changes an answer says which
// one, so that a new question is a new row here and nothing else.
//
// Plain C++ without the test framework, so that the fuzz targets include it too.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zymro::testing {

// One question's sample answer: the field it fills (the name of the profile's
// member; "Confirmation" for the last question, which the profile does not
// keep), the answer as typed, and what the questionnaire keeps of it.
struct SampleAnswer {
  const char* field;
  const char* typed;
  const char* kept;  // null for the confirmation
};

// In the order the questions are asked.
inline constexpr SampleAnswer kSampleAnswers[] = {
    {"FirstName", "Jo", "Jo"},
    {"LastName", "Marsh", "Marsh"},
    {"City", "Eastbrook", "Eastbrook"},
    {"State", "VT", "VT"},
    {"UploadPath", "D", "D:\\ZYMRO\\"},  // a drive letter alone is completed
    {"CapturePath", "", "c:\\zymro\\"},  // left empty: the default
    {"Phone", "8025550143", "8025550143"},
    {"BirthDate", "040588", "040588"},
    {"Graphics", "y", "Y"},
    {"Confirmation", "y", nullptr},
};

// The sample answer of a field, as typed or as kept; throws for a field the
// set does not have.
inline const SampleAnswer& SampleAnswerOf(std::string_view field) {
  for (const SampleAnswer& answer : kSampleAnswers)
    if (field == answer.field) return answer;
  throw std::invalid_argument("no sample answer for " + std::string(field));
}

// The sample set with some answers changed: the answers of a run in order,
// each ended by Enter as typed or by LF as a batch run's line.
//   SampleAnswers().Set("City", "Oslo").Typed()
//   SampleAnswers().Set("Phone", {"802-555-0143", "8025550143"}).Batch()
class SampleAnswers {
 public:
  SampleAnswers() {
    for (const SampleAnswer& answer : kSampleAnswers)
      fields_.push_back({answer.field, {answer.typed}});
  }

  // The field is answered with these in turn: all but the last are answers
  // the question rejects and asks again.
  SampleAnswers& Set(std::string_view field, std::initializer_list<std::string> answers) {
    return Set(field, std::vector<std::string>(answers));
  }
  SampleAnswers& Set(std::string_view field, std::vector<std::string> answers) {
    FieldAt(field).answers = std::move(answers);
    return *this;
  }
  SampleAnswers& Set(std::string_view field, std::string answer) {
    return Set(field, std::vector<std::string>{std::move(answer)});
  }
  // Only the answers after this field's (those up to it given already), so
  // that a question added after it is answered too.
  SampleAnswers& After(std::string_view field) {
    first_ = IndexOf(field) + 1;
    return *this;
  }
  // Only the answers before this field's (the rest given another way, or
  // never), so that a question added before it is answered too.
  SampleAnswers& Before(std::string_view field) {
    end_ = IndexOf(field);
    return *this;
  }

  // Each answer in the order given.
  std::vector<std::string> List() const {
    std::vector<std::string> list;
    for (std::size_t i = first_; i < end_ && i < fields_.size(); ++i)
      list.insert(list.end(), fields_[i].answers.begin(), fields_[i].answers.end());
    return list;
  }
  std::string Typed() const { return Joined("\r"); }
  std::string Batch() const { return Joined("\n"); }
  std::string Joined(const std::string& ending) const {
    std::string joined;
    for (const std::string& answer : List()) joined += answer + ending;
    return joined;
  }

 private:
  struct Field {
    std::string name;
    std::vector<std::string> answers;
  };
  std::size_t IndexOf(std::string_view field) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].name == field) return i;
    throw std::invalid_argument("no sample answer for " + std::string(field));
  }
  Field& FieldAt(std::string_view field) { return fields_[IndexOf(field)]; }

  std::vector<Field> fields_;
  std::size_t first_ = 0;
  std::size_t end_ = static_cast<std::size_t>(-1);
};

namespace sample_detail {

constexpr std::size_t Length(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

constexpr std::size_t JoinedLength(std::size_t first) {
  std::size_t length = 0;
  for (std::size_t i = first; i < std::size(kSampleAnswers); ++i)
    length += Length(kSampleAnswers[i].typed) + 1;
  return length;
}

// The sample answers from the first'th on, each ended by `ending`, with a
// closing NUL.
template <char ending, std::size_t first>
constexpr std::array<char, JoinedLength(first) + 1> Joined() {
  std::array<char, JoinedLength(first) + 1> joined{};
  std::size_t at = 0;
  for (std::size_t i = first; i < std::size(kSampleAnswers); ++i) {
    for (const char* c = kSampleAnswers[i].typed; *c != '\0'; ++c) joined[at++] = *c;
    joined[at++] = ending;
  }
  return joined;
}

inline constexpr auto kTyped = Joined<'\r', 0>();
inline constexpr auto kTypedAfterFirst = Joined<'\r', 1>();
inline constexpr auto kBatch = Joined<'\n', 0>();

}  // namespace sample_detail

// The whole sample set as typed at the screen (each answer ended by Enter)
// and as the lines of standard input in a batch run.
inline constexpr const char* kTypedAnswers = sample_detail::kTyped.data();
inline constexpr const char* kBatchAnswers = sample_detail::kBatch.data();
// The typed answers after the first name's.
inline constexpr const char* kTypedAnswersAfterFirst = sample_detail::kTypedAfterFirst.data();

}  // namespace zymro::testing
