# The sanitizers every sanitized build uses (the sanitizer stage's and the
# fuzzers'): any finding stops the program. Sourced.
SANITIZE="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
