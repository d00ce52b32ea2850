// SPDX-License-Identifier: MIT
// Draws a known screen on the real terminal and shows the code of every key
// it reads, so the end-to-end tests can check colours, glyphs, keys and the
// ways out on their own.
//
// Row 1: "DEFAULT" in the terminal's own colours. Rows 2-25: blue. Row 2:
// the letters A-P in colours 0-15; row 3: eight blanks in backgrounds 0-7;
// row 4: "BLINK" blinking yellow; row 5: the codes 175 223 201 130 1; from
// row 10: the keys read, as numbers. Keys: x ends with status 7, e fails as
// a missing file, s pauses 1.5 s, l reads a line, t plays a tone, b works
// for 3 s without waiting (as a program busy computing), h turns a 440 Hz
// tone on or off, w writes a line at the foot of a framed window in rows
// 12-20 (columns 10-70), which scrolls its lines up once it is full, d
// deals six stars 200 ms apart (as the round deals its letters).
#include <chrono>
#include <string>

#include "console/tones.h"
#include "files/runtime_error.h"
#include "launch/program_start.h"
#include "terminal/run_program.h"

int main() {
  pf::prepareProcess();
  return pf::runProgram([](pf::Console& con) {
    con.writeText("DEFAULT");
    con.setWindow(1, 2, 80, 25);
    con.setBackground(1);
    con.setTextColour(15);
    con.clearWindow();
    for (int c = 0; c < 16; ++c) {
      con.setTextColour(c);
      con.writeChar(static_cast<char>('A' + c));
    }
    con.gotoXY(1, 2);
    for (int b = 0; b < 8; ++b) {
      con.setBackground(b);
      con.writeChar(' ');
    }
    con.setBackground(1);
    con.gotoXY(1, 3);
    con.setTextColour(142);
    con.writeText("BLINK");
    con.setTextColour(15);
    con.gotoXY(1, 4);
    con.writeText("\xaf\xdf\xc9\x82\x01");
    con.gotoXY(1, 9);
    con.writeText("READY ");
    bool toneOn = false;
    int streamed = 0;
    for (;;) {
      int key = con.readKey();
      con.writeNumber(key);
      con.writeChar(' ');
      if (key == 'x') con.endProgram(7);
      if (key == 'e') throw pf::RuntimeError{pf::ioerror::kFileNotFound, "probe of file \"none\""};
      if (key == 's') {
        con.writeText("PAUSE ");
        con.delayMs(1500);
        con.writeText("AWAKE ");
      }
      if (key == 'd') {
        con.writeText("DEAL ");
        for (int i = 0; i < 6; ++i) {
          con.delayMs(200);
          con.writeChar('*');
        }
        con.writeText(" DEALT ");
      }
      if (key == 'l') {
        std::string line = con.readLine(20);
        con.writeText("LINE=" + line + " ");
      }
      if (key == 't') pf::toneCorrect(con);
      if (key == 'h') {
        toneOn = !toneOn;
        if (toneOn) {
          con.soundOn(440);
        } else {
          con.soundOff();
        }
      }
      if (key == 'w') {
        int x = con.whereX(), y = con.whereY();
        con.setWindow(10, 12, 70, 20);
        con.setBackground(4);
        con.gotoXY(1, 9);
        con.writeLine("A STREAMED LINE, NUMBER " + std::to_string(++streamed));
        con.setWindow(1, 2, 80, 25);
        con.setBackground(1);
        con.gotoXY(x, y);
      }
      if (key == 'b') {
        con.writeText("BUSY ");
        con.present();
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
        }
        con.writeText("DONE ");
      }
    }
  });
}
