// libFuzzer target for save slots: any bytes as save05.dat through LoadGame's check and load,
// and through the File menu's header reading.
#include <cstring>

#include "fuzz/scenario_files.h"
#include "platform/host/headless.h"
#include "scenario/party.h"
#include "scenario/save.h"
#include "scenario/scenario_calls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  static host::HeadlessHost* host = nullptr;
  if (!host) {
    host = new host::HeadlessHost();  // the failure message box takes its default button
    host::SetCurrent(host);
  }
  fuzz_scenario::PutFile("save/save05.dat", data, size);
  const BOOL valid = CheckSaveFile(data, (DWORD)size);
  g_ScriptVars[6] = 0x1234;
  LoadGame(40105);
  if (!valid && g_ScriptVars[6] != 0x1234) __builtin_trap();  // a refused file changes nothing
  if (g_SaveRecord.partySize && !g_SaveBlob) __builtin_trap();
  ResetSaveState();
  RefreshSaveMenu(nullptr);
  if (g_SaveSlots[5].present != (size != 0)) __builtin_trap();
  ResetSaveState();
  return 0;
}
