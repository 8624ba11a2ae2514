// The program's message table by number (Shift-JIS texts for message boxes, menus and game
// messages). Entry MSG_MEDIA_KIND holds a number, not a text: read it with MessageNumber.
#pragma once

#define MESSAGE_COUNT 99
#define MSG_MEDIA_KIND 4  // 0 allows CD audio; 2 in this build

extern const char* const g_MessageText[MESSAGE_COUNT];

// The entry read as a decimal number (entry MSG_MEDIA_KIND); 0 for an id outside the table.
int MessageNumber(int id);
