// File manager: the browser window through which the main menu picks a snapshot or a tape.
#pragma once

// Runs the browser for snapshots; 1 when a file was chosen (its absolute path is then in snapshot_path), -1 else.
int select_snapshot_file();
// Runs the browser for tapes; 1 when a file was chosen (its absolute path is then in tape_path), -1 else.
int select_tape_file();
// The browser's window loop: 1 chosen, -1 cancelled.
int file_browser_run();
