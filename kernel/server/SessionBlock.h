// The SessionBlock that ends a job: the output form with the result text, and the end form.
#pragma once

#include <string>
#include <vector>

class CSocket;

inline constexpr const char* kSessionOutputOpenText = "<SESSION>\n<OUTPUT>";
inline constexpr const char* kSessionOutputCloseText = "</OUTPUT>\n</SESSION>";

// "/+\n", the statistics text (may be empty), "+/\n\n", the refined script with deviations.
std::string sessionResultText(const std::string& statistics, const std::string& refinedScript);
// The SizedBlock of the output form: count L + 1, the L bytes of the result and one NUL.
// false when a send failed. The caller sends the open text before it and the close text after.
bool sendSessionResult(CSocket& socket, const std::string& result);
// The end form: three texts for the session's sender.
std::vector<std::string> sessionEndTexts();
