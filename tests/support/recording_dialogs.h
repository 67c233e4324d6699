/*
 * Stands in for the dialogs port in tests: every message and every question is kept in order as
 * text, and each question takes its answer from the front of its own queue.
 */
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "common/dialogs.h"

namespace glacien::testing {

// Records every message and question; answers come from queues the test fills.
class RecordingDialogs final : public Dialogs {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  bool Confirm(const std::string& title, const std::string& text) override {
    questions.push_back(title + ": " + text);
    // An empty queue answers no to a confirmation and -1 to a choice, so an unplanned question
    // gets an answer instead of blocking the test.
    if (confirmAnswers.empty()) return false;
    const bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
  }
  int Choose(const std::string& title, const std::string& text,
             const std::vector<std::string>&) override {
    // The list of choices is not recorded; only the title and the text are.
    questions.push_back(title + ": " + text);
    if (choiceAnswers.empty()) return -1;
    const int answer = choiceAnswers.front();
    choiceAnswers.pop_front();
    return answer;
  }

  std::vector<std::string> messages;
  std::vector<std::string> questions;
  std::deque<bool> confirmAnswers;
  std::deque<int> choiceAnswers;
};

}  // namespace glacien::testing
