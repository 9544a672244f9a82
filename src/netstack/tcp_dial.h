// Opening TCP connections through the userspace stack.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/await.h"
#include "net/stream.h"
#include "netstack/registry.h"

namespace qv::netstack {

// Connects to a numeric address under ctx; the stream's completions run on
// the awaiting coroutine's executor.
Task<Result<Stream>> dialOver(std::shared_ptr<Registry> reg, Ctx ctx, std::string host, std::uint16_t port);

}  // namespace qv::netstack
