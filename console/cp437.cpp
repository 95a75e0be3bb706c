// Placeholder: the code page 437 tables.
