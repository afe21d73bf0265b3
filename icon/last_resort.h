// What a program built on the icon core does when the C++ runtime would otherwise abort it.
#pragma once

namespace veskaro {

// Makes std::terminate end the program with a message on standard error and exit status 1
// instead of an abort. The icon core catches every failure it can, memory exhaustion included;
// this covers what no code can catch: memory so short that not even an exception can be thrown.
// Nothing has been written then, so an output file is unchanged.
void end_with_message_on_terminate();

}  // namespace veskaro
