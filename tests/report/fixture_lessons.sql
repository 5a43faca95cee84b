-- Run after fixture.sql: the same history at schema version 2, with the lessons of both layouts.
-- The qwerty lessons started over before the first session (an unlock from before stays in the
-- table), unlocked a letter on each of three days, and climbed the tempo ladder on a fourth day
-- with the metronome on; the dvorak ones never had the metronome on.
PRAGMA user_version = 2;
CREATE TABLE lesson (
  language    TEXT NOT NULL,
  layout      TEXT NOT NULL,
  unlocked    INTEGER NOT NULL,
  tempo       INTEGER NOT NULL,
  good_lines  INTEGER NOT NULL,
  started_ms  INTEGER NOT NULL,
  updated_ms  INTEGER NOT NULL,
  PRIMARY KEY (language, layout)
);
CREATE TABLE lesson_unlock (
  language    TEXT NOT NULL,
  layout      TEXT NOT NULL,
  unlocked    INTEGER NOT NULL,
  reached_ms  INTEGER NOT NULL
);
CREATE INDEX session_by_language ON session(language, layout);

-- 2026-12-19 at 10:00 (UTC+1): three lines with the metronome on, at 10, 9 and 8 ticks a beat.
INSERT INTO session VALUES (5, 1797670800000, 60, 1797671400000, 60, 'eng', 'English letters', 'qwerty', '2.91');
INSERT INTO line SELECT 10, 5, 1797670812000, 60, text, 1, characters, errors, speed, rhythm,
  seconds, ticks, 1, 10, keys FROM line WHERE id = 4;
INSERT INTO line SELECT 11, 5, 1797670824000, 60, text, 1, characters, errors, speed, rhythm,
  seconds, ticks, 1, 9, keys FROM line WHERE id = 5;
INSERT INTO line SELECT 12, 5, 1797670836000, 60, text, 1, characters, errors, speed, rhythm,
  seconds, ticks, 1, 8, keys FROM line WHERE id = 4;

INSERT INTO lesson VALUES ('eng', 'qwerty', 8, 8, 1, 1797497000000, 1797753625833);
INSERT INTO lesson_unlock VALUES ('eng', 'qwerty', 9, 1797400000000);
INSERT INTO lesson_unlock VALUES ('eng', 'qwerty', 6, 1797498012150);
INSERT INTO lesson_unlock VALUES ('eng', 'qwerty', 7, 1797624025167);
INSERT INTO lesson_unlock VALUES ('eng', 'qwerty', 8, 1797753625833);
INSERT INTO lesson VALUES ('eng', 'dvorak', 6, 0, 0, 0, 1797757212372);
INSERT INTO lesson_unlock VALUES ('eng', 'dvorak', 6, 1797757212372);
