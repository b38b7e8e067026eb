// Video mode and presentation (placeholder until the window lands).
