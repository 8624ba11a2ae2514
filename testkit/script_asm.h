// The script assembler and disassembler: a line-per-item text form of "BSF1" scenario scripts,
// with directives that make hostile files for tests.
//
//   name:                    a label at the next item (several may share an offset)
//   Wait 5                   a command by name, operands by the command's shape
//   sys.AddMoney -500        a system sub-command by name; `sys 0x06` by number
//   SetVar Money, 500        numbers, the engine's variable names, "quoted strings"
//   "Hello."                 a quoted string alone is a message text
//   ; comment
//
// Source text is UTF-8 and becomes Shift-JIS; "\xNN" writes a raw byte, "\"" and "\\" quote.
// Directives: `.magic "XXXX"` replaces the magic; `.label NAME OFFSET` adds a directory entry
// at any offset (repeats allowed); `.nodirend` leaves out the directory's end; `.bytes N ...`
// writes raw bytes; `.open "text"` writes a text or string without its terminator; `.count N`
// gives the next Choice or Switch that count word instead of its string count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// False with `error` naming the line ("line 3: ...") when the source is refused.
bool AssembleScript(const std::string& source, std::vector<uint8_t>* out, std::string* error);
// The source form of a script file; re-assembling it gives the same bytes.
std::string DisassembleScript(const std::vector<uint8_t>& bytes);

// Assembles; a refused source prints its error to stderr and gives an empty result.
std::vector<uint8_t> Script(const std::string& source);
// Assembles and writes script\<name>.scr below the program folder; false on any error.
bool PutScript(const std::string& name, const std::string& source);

}  // namespace testkit
