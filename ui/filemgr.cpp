// File manager (placeholder until the browser lands): every visit is cancelled and no path changes.
#include "ui/filemgr.h"

int file_browser_run() { return -1; }

int select_snapshot_file() { return file_browser_run(); }

int select_tape_file() { return file_browser_run(); }
