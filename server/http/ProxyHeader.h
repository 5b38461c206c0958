#pragma once
// The PROXY protocol header (versions 1 and 2) a balancer puts before a connection's bytes to
// name the client it came from. Only a connection from the balancer is read this way; any other
// peer is its own client.
#include <cstddef>
#include <string>
#include <string_view>

namespace server {

struct ProxyHeader {
    enum class State { NeedMore, Done, Bad };
    State state = State::NeedMore;
    std::size_t length = 0;  // bytes of the header, when Done
    std::string client;      // the client's address; empty for a LOCAL (health check) connection
    std::string error;       // when Bad
};

// Reads the header at the start of `bytes` (all that arrived so far). A v1 header is at most
// 107 bytes, a v2 header 16 plus the length it names (at most 536 here: address and a few TLVs).
ProxyHeader ParseProxyHeader(std::string_view bytes);

}  // namespace server
