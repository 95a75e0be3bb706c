// Placeholder: the key decoder.
