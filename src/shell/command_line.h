#pragma once

namespace oxby {

// oxby's own command line, read the way GNU tools read theirs. -h or --help and
// --version are answered on `out`; any other argument is refused on `err` with a
// short usage and a pointer to --help. The answer of the program: -1 when it has no
// argument and runs, otherwise its exit status (0 answered, 1 the answer could not
// be written, 2 bad usage).
int answerCommandLine(int argc, char** argv, int out, int err);

}  // namespace oxby
