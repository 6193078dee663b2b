// The filter-graph engine over FFmpeg.
