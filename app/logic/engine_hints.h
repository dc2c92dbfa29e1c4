// Short Chinese hints for the engine's English messages, shown beside them in
// the log and on the main page.
#pragma once

#include <string>
#include <string_view>

// The hint for a message of the engine, or empty when there is none.
std::string engineMessageHint(std::string_view message);

// Whether a message of the engine only informs (a unit converted, files joined) rather than warns.
bool isEngineInfo(std::string_view message);

// The message followed by its hint in full-width brackets, or the message alone.
std::string withEngineHint(const std::string& message);
