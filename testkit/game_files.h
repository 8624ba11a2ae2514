// Files of the current test's program folder: reading them back and putting fixtures there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// The whole file below the program folder ("" when it does not exist).
std::string ReadGameFile(const std::string& relative);
// The log the program writes (qlon.log in the program folder).
inline std::string ReadLog() { return ReadGameFile("qlon.log"); }
// Writes bytes to a file below the program folder, making its folders; true on success.
bool PutGameFile(const std::string& relative, const std::vector<uint8_t>& bytes);

}  // namespace testkit
