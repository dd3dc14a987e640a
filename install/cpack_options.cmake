# Read by cpack as it starts. It archives the pictures' Cyrillic file names through the locale
# of its environment, which must have a UTF-8 character set: with no LANG, or LANG=C, it
# cannot read them. C.UTF-8 is on every Debian system.
set(ENV{LC_ALL} C.UTF-8)
