// A small strict reader of a script answer that calls a function with one object literal, as
// JSONP-style services answer: `name.name(literal);`. The script is GBK text; nothing is run.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vantorel {

// Reads `callee(object)` with an optional ";" (blanks between tokens; the callee a dotted
// name). The object's keys are bare names or strings; its values strings (double or single
// quotes), numbers, true, false, null, arrays and objects, nested at most 32 deep. Hands each
// string of the array that is the value of the outer object's member `member` to `on_string`
// in order, as GBK: the script's bytes stay as they are, and escapes are decoded (\" \' \\ \/
// \b \f \n \r \t \v \0, \xHH, \uXXXX with surrogate pairs joined; a lone surrogate and a
// character GBK lacks become "?"; any other escaped character stands for itself). Values of
// other kinds in that array are skipped. Returns false when the script is not such a call,
// also when the member occurs twice; what was handed out until then means nothing.
bool read_script_call(std::string_view script, std::string_view member,
                      const std::function<void(std::string_view gbk)>& on_string);

}  // namespace vantorel
