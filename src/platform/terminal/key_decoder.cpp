#include "platform/terminal/key_decoder.hpp"

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace tapir::platform {

namespace {

constexpr std::uint8_t kBreakByte = 3;  // Ctrl-C in raw mode
constexpr std::uint8_t kEsc = 27;

DecodedKey Bytes() { return {}; }
DecodedKey Bytes(std::uint8_t byte) { return {DecodedKey::Action::kBytes, 1, {byte, 0}}; }
DecodedKey Extended(std::uint8_t scan_code) {
  return {DecodedKey::Action::kBytes, 2, {0, scan_code}};
}
DecodedKey Act(DecodedKey::Action action) { return {action, 0, {}}; }

// A curses key and its PC scan codes, plain and with Alt (0: the PC gives none).
struct FunctionKey {
  int code;
  std::uint8_t plain;
  std::uint8_t alt;
};

constexpr FunctionKey kFunctionKeys[] = {
    {KEY_UP, 72, 152},    {KEY_DOWN, 80, 160}, {KEY_LEFT, 75, 155},      {KEY_RIGHT, 77, 157},
    {KEY_HOME, 71, 151},  {KEY_END, 79, 159},  {KEY_PPAGE, 73, 153},     {KEY_NPAGE, 81, 161},
    {KEY_IC, 82, 162},    {KEY_DC, 83, 163},   {KEY_A1, 71, 151},        {KEY_A3, 73, 153},
    {KEY_B2, 76, 0},      {KEY_C1, 79, 159},   {KEY_C3, 81, 161},        {KEY_BTAB, 15, 0},
    {KEY_SR, 72, 152},    {KEY_SF, 80, 160},   {KEY_SLEFT, 75, 155},     {KEY_SRIGHT, 77, 157},
    {KEY_SHOME, 71, 151}, {KEY_SEND, 79, 159}, {KEY_SPREVIOUS, 73, 153}, {KEY_SNEXT, 81, 161},
    {KEY_SIC, 82, 162},   {KEY_SDC, 83, 163},
};

// Scan codes of F1-F12: plain, with Shift, Ctrl and Alt. Curses numbers the shifted keys from
// F13, the ones with Ctrl from F25 and the ones with Alt from F49.
constexpr std::uint8_t kFKeyScanCodes[4][12] = {
    {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134},
    {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 135, 136},
    {94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138},
    {104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 139, 140},
};
constexpr int kFKeyBanks[4] = {1, 13, 25, 49};  // curses number of F1 in each bank
constexpr int kAltBank = 3;

// PC scan codes of the letter keys, a to z.
constexpr std::uint8_t kLetterScanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                               49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Alt with the other keys of the main block, plain and shifted character alike.
struct AltCharacter {
  char plain;
  char shifted;
  std::uint8_t scan_code;
};
constexpr AltCharacter kAltCharacters[] = {
    {'1', '!', 120}, {'2', '@', 121}, {'3', '#', 122}, {'4', '$', 123}, {'5', '%', 124},
    {'6', '^', 125}, {'7', '&', 126}, {'8', '*', 127}, {'9', '(', 128}, {'0', ')', 129},
    {'-', '_', 130}, {'=', '+', 131}, {'[', '{', 26},  {']', '}', 27},  {';', ':', 39},
    {'\'', '"', 40}, {'`', '~', 41},  {'\\', '|', 43}, {',', '<', 51},  {'.', '>', 52},
    {'/', '?', 53},  {' ', ' ', 57},
};

// The cursor block keys with modifiers, as curses names them from the terminal's extended
// capabilities ("kLFT5"), and their PC scan codes plain (also with Shift), with Alt, with Ctrl.
struct ModifiedKey {
  std::string_view name;
  std::uint8_t plain;
  std::uint8_t alt;
  std::uint8_t ctrl;
};
constexpr ModifiedKey kModifiedKeys[] = {
    {"kUP", 72, 152, 141},  {"kDN", 80, 160, 145},  {"kLFT", 75, 155, 115}, {"kRIT", 77, 157, 116},
    {"kHOM", 71, 151, 119}, {"kEND", 79, 159, 117}, {"kPRV", 73, 153, 132}, {"kNXT", 81, 161, 118},
    {"kIC", 82, 162, 146},  {"kDC", 83, 163, 147},
};

// The scan code of a named key with modifiers 2-8 (1 + Shift 1, Alt 2, Ctrl 4), or 0. With
// `alt` the Alt code is given whatever the modifiers.
std::uint8_t ModifiedKeyCode(std::string_view name, bool alt) {
  if (name.size() < 2) return 0;
  const char digit = name.back();
  if (digit < '2' || digit > '8') return 0;
  name.remove_suffix(1);
  const int modifiers = digit - '1';
  for (const ModifiedKey& key : kModifiedKeys) {
    if (key.name != name) continue;
    if (alt || (modifiers & 2) != 0) return key.alt;
    if ((modifiers & 4) != 0) return key.ctrl;
    return key.plain;
  }
  return 0;
}

// The F-key bank and index of a curses code, or false.
bool FKey(int code, int& bank, int& index) {
  for (bank = 0; bank < 4; ++bank) {
    index = code - KEY_F(kFKeyBanks[bank]);
    if (index >= 0 && index < 12) return true;
  }
  return false;
}

const FunctionKey* FindFunctionKey(int code) {
  for (const FunctionKey& key : kFunctionKeys) {
    if (key.code == code) return &key;
  }
  return nullptr;
}

}  // namespace

DecodedKey DecodeKey(const CursesInput& input, const CodePage& page) {
  const std::uint32_t c = input.code;
  if (input.function_key) {
    const int code = static_cast<int>(c);
    if (code == KEY_RESIZE) return Act(DecodedKey::Action::kResize);
    if (code == KEY_ENTER) return Bytes('\r');
    if (code == KEY_BACKSPACE) return Bytes(8);
    int bank = 0;
    int index = 0;
    if (FKey(code, bank, index)) return Extended(kFKeyScanCodes[bank][index]);
    if (const FunctionKey* key = FindFunctionKey(code)) return Extended(key->plain);
    if (const std::uint8_t scan_code = ModifiedKeyCode(input.name, false)) {
      return Extended(scan_code);
    }
    return Bytes();  // a key the PC keyboard does not have
  }
  if (c == kBreakByte) return Act(DecodedKey::Action::kBreak);
  if (c == kEsc) return Act(DecodedKey::Action::kEscape);
  if (c == '\r' || c == '\n') return Bytes('\r');
  if (c == 8 || c == 127) return Bytes(8);
  if (c == 0) return Extended(3);  // Ctrl-@, as the PC gives it
  if (c < 0x80) return Bytes(static_cast<std::uint8_t>(c));
  int byte = page.FromUnicode(c);
  // Romanian keyboards type the comma-below ș ț Ș Ț, which no DOS page holds: they are taken as
  // the cedilla letters ş ţ Ş Ţ that the pages have in their place.
  if (byte < 0 && c >= 0x218 && c <= 0x21B) {
    static constexpr char32_t kCedilla[] = {U'Ş', U'ş', U'Ţ', U'ţ'};
    byte = page.FromUnicode(kCedilla[c - 0x218]);
  }
  return byte >= 0x80 ? Bytes(static_cast<std::uint8_t>(byte)) : Bytes();
}

DecodedKey DecodeAltKey(const CursesInput& input, const CodePage& page) {
  const DecodedKey alone = DecodeKey(input, page);
  if (alone.action == DecodedKey::Action::kBreak || alone.action == DecodedKey::Action::kResize) {
    return alone;
  }
  const std::uint32_t c = input.code;
  if (input.function_key) {
    const int code = static_cast<int>(c);
    if (code == KEY_ENTER) return Extended(28);
    if (code == KEY_BACKSPACE) return Extended(14);
    int bank = 0;
    int index = 0;
    if (FKey(code, bank, index)) return Extended(kFKeyScanCodes[kAltBank][index]);
    const FunctionKey* key = FindFunctionKey(code);
    if (key != nullptr && key->alt != 0) return Extended(key->alt);
    const std::uint8_t scan_code = ModifiedKeyCode(input.name, true);
    return Extended(scan_code != 0 ? scan_code : kAltOtherScanCode);
  }
  if (c == kEsc) return Extended(1);
  if (c == '\r' || c == '\n') return Extended(28);
  if (c == 8 || c == 127) return Extended(14);
  if (c == '\t') return Extended(165);
  if (c >= 'a' && c <= 'z') return Extended(kLetterScanCodes[c - 'a']);
  if (c >= 'A' && c <= 'Z') return Extended(kLetterScanCodes[c - 'A']);
  if (c >= 1 && c <= 26) return Extended(kLetterScanCodes[c - 1]);  // Ctrl+Alt+letter
  for (const AltCharacter& a : kAltCharacters) {
    if (c == static_cast<std::uint32_t>(a.plain) || c == static_cast<std::uint32_t>(a.shifted)) {
      return Extended(a.scan_code);
    }
  }
  return Extended(kAltOtherScanCode);
}

}  // namespace tapir::platform
