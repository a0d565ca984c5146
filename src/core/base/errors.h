#pragma once
#include <stdexcept>
#include <string>

namespace tovrelle {

// Base of every engine failure. The message is already translated and fit to
// show to the user; windows decide whether and how to show it.
class TovrelleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tovrelle
