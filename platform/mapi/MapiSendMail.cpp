// The mail hand-off over xdg-email.
