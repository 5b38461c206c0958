// The balancer's PROXY header, read whole, in pieces, and refused when it is not one.
#include <gtest/gtest.h>

#include <string>

#include "server/http/ProxyHeader.h"

namespace {

using server::ParseProxyHeader;
using State = server::ProxyHeader::State;

// Feeds ParseProxyHeader byte strings and compares the state, client, length and error it returns.
// The text form (v1) is written out in the table, while V2 assembles the binary one: a 12-byte
// signature with a zero inside, which is why it is a character list, then version 2 in the high
// half of the command byte, the family, and the block size in two bytes, high byte first. A whole
// v2 header is thus 16 bytes plus its block, so 12 bytes of IPv4 block give 28.
std::string V2(unsigned char command, unsigned char family, const std::string& block) {
    std::string h = {'\x0D', '\x0A', '\x0D', '\x0A', '\x00', '\x0D', '\x0A', '\x51', '\x55', '\x49', '\x54', '\x0A'};
    h.push_back(static_cast<char>(0x20 | command));
    h.push_back(static_cast<char>(family));
    h.push_back(static_cast<char>(block.size() >> 8));
    h.push_back(static_cast<char>(block.size() & 0xff));
    return h + block;
}

TEST(ProxyHeader, ReadsEachVersionAndRefusesWhatIsNotOne) {
    std::string v4Block = std::string("\xC0\x00\x02\x07", 4) + std::string("\x7F\x00\x00\x01", 4) + "\x30\x39\x1F\x90";
    // Two 16-byte addresses and two 2-byte ports. Byte 15 is the last of the source address.
    std::string v6Block(36, '\0');
    v6Block[15] = 1;  // from ::1
    struct Case {
        const char* name;
        std::string bytes;
        State state;
        std::string client;
        // Bytes taken by the header alone: "v2 IPv4" is followed by GET and still gives 28.
        size_t length;
    } cases[] = {
        {"v1 TCP4", "PROXY TCP4 198.51.100.7 127.0.0.1 51000 8080\r\nPOST /", State::Done, "198.51.100.7", 46},
        {"v1 TCP6", "PROXY TCP6 2001:db8::1 ::1 51000 8080\r\n", State::Done, "2001:db8::1", 39},
        {"v1 UNKNOWN", "PROXY UNKNOWN\r\nGET /", State::Done, "", 15},
        {"v1 partial", "PROXY TCP4 198.51", State::NeedMore, "", 0},
        {"v1 one byte", "P", State::NeedMore, "", 0},
        {"v1 bad address", "PROXY TCP4 999.1.1.1 127.0.0.1 1 2\r\n", State::Bad, "", 0},
        {"v1 bad port", "PROXY TCP4 1.2.3.4 127.0.0.1 70000 2\r\n", State::Bad, "", 0},
        {"v1 six fields and more", "PROXY TCP4 1.2.3.4 127.0.0.1 1 2 3\r\n", State::Bad, "", 0},
        {"v1 no end within 107 bytes", "PROXY TCP4 " + std::string(120, '1'), State::Bad, "", 0},
        {"plain HTTP", "POST /zelk/fetchproject.php HTTP/1.1\r\n", State::Bad, "", 0},
        {"v2 IPv4", V2(1, 0x11, v4Block) + "GET", State::Done, "192.0.2.7", 28},
        {"v2 IPv6", V2(1, 0x21, v6Block), State::Done, "::1", 52},
        {"v2 LOCAL (health check)", V2(0, 0x00, ""), State::Done, "", 16},
        {"v2 partial", V2(1, 0x11, v4Block).substr(0, 20), State::NeedMore, "", 0},
        {"v2 block too short", V2(1, 0x11, "abc"), State::Bad, "", 0},
        {"v2 too long", V2(1, 0x11, std::string(600, 'x')), State::Bad, "", 0},
        {"v2 unknown command", V2(5, 0x11, v4Block), State::Bad, "", 0},
    };
    for (const auto& c : cases) {
        auto h = ParseProxyHeader(c.bytes);
        EXPECT_EQ(h.state, c.state) << c.name << ": " << h.error;
        // In the other rows the empty client and zero length are only fillers.
        if (c.state == State::Done) {
            EXPECT_EQ(h.client, c.client) << c.name;
            EXPECT_EQ(h.length, c.length) << c.name;
        }
        if (c.state == State::Bad) {
            EXPECT_FALSE(h.error.empty()) << c.name;
        }
    }
}

TEST(ProxyHeader, SameAnswerWhateverPiecesItArrivesIn) {
    std::string whole = "PROXY TCP4 203.0.113.9 127.0.0.1 40000 80\r\n";
    // Each call gets all the bytes so far, not just the new piece. The last cut, 42 of 43 bytes,
    // ends between CR and LF and must still ask for more.
    for (size_t cut = 1; cut < whole.size(); ++cut)
        EXPECT_EQ(ParseProxyHeader(whole.substr(0, cut)).state, State::NeedMore) << cut;
    EXPECT_EQ(ParseProxyHeader(whole).client, "203.0.113.9");
}

}  // namespace
