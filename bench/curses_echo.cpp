// The floor for a curses typing screen, to hold the trainer's figures against: a line on row 1,
// each typed key echoed on row 2 with one refresh per key; Enter starts the row again, Esc ends.
// Used by bench/keystroke_cost.py.
#include <clocale>

#define NCURSES_WIDECHAR 1
#include <curses.h>

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  for (int column = 0; column < 80; ++column) mvaddch(0, column, 'a');
  move(1, 0);
  refresh();
  for (int column = 0;;) {
    const int key = getch();
    if (key == 27 || key == ERR) break;
    if (key == '\r') {
      column = 0;
      move(1, 0);
      clrtoeol();
    } else if (column < 80) {
      mvaddch(1, column++, static_cast<chtype>(key));
    }
    refresh();
  }
  endwin();
  return 0;
}
