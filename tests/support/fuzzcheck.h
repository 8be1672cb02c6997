#pragma once

// The checks of the libFuzzer targets (tests/fuzz).

// Ends the run with a crash that libFuzzer reports (and keeps the input of)
// when the condition does not hold; what names the broken property.
void require(bool condition, const char *what);

// Drops every Qt message from here on: the code under test warns about
// nearly every input, and printing that would drown the fuzzer's own output
// and slow it down.
void discardQtMessages();
