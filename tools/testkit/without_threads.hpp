#pragma once
// Running a piece of work in a child process where the system starts no thread, as under a
// process limit or an address-space limit: the work must fall back to the calling thread, never
// end the program.

#include <functional>
#include <string>

namespace vokra_daxel_testkit {

// Runs `work` in a forked child in which every new thread fails to start (clone for a thread
// fails with EAGAIN) and gives the text it returned; or "<threw: …>" for what it threw; followed
// by "<ended by signal N>" when the child did not exit (an abort). "<no filter>" when the kernel
// takes no system-call filter: the caller skips then.
std::string in_a_process_without_threads(const std::function<std::string()>& work);

}  // namespace vokra_daxel_testkit
