// Photos over libvips.
