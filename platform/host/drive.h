// QUILLON_DRIVE files: timed input, answers, frame dumps and a time limit that script a whole
// headless run (the format is described in DRIVE.md beside this file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/host.h"

namespace host {

struct DriveStep {
  enum Kind : uint8_t { Input, Answer, Dump };
  uint32_t at = 0;  // milliseconds after the start of the run
  Kind kind = Input;
  Event event;       // Input
  int answer = 0;    // Answer
  std::string path;  // Dump
};

struct DriveScript {
  std::vector<DriveStep> steps;  // in time order
  uint32_t limitMs = 60000;
};

// Parses the text of a drive file. On failure `error` says which line and why.
bool ParseDrive(const std::string& text, DriveScript* out, std::string* error);

// A virtual-key name ("F8", "RETURN", "A", "0x41") or an answer name ("YES", "6").
bool ParseVirtualKey(const std::string& word, uint32_t* vk);
bool ParseAnswer(const std::string& word, int* answer);

}  // namespace host
