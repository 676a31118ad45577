// Counts as the report and the messages print them.
#pragma once

// high * 1,000,000 + low with a comma every three digits.
char* format_count(long high, long low, char* buffer);
