#include "tools/ogghost/verify/packet_check.h"

#include <utility>

#include "hostkit/error.h"
#include "oracle/vorbis_headers.h"

namespace ogghost {

// A chain decoder over the codec private data's headers whose PCM goes to
// `sink`, or null with why in the "codec_private" check.
std::unique_ptr<ChainDecoder> MakeDecoder(const std::optional<Bytes>& codecPrivate,
                                          const std::vector<Bytes>& headers, int64_t rate,
                                          ChainDecoder::Sink sink, VerifyResult* r) {
  std::unique_ptr<ChainDecoder> chain;
  std::string problem;
  if (!codecPrivate) {
    problem = "GetCodecPrivate returned nothing";
  } else if (headers.empty()) {
    problem = "the codec private data is not Xiph-laced";
  } else {
    try {
      chain = std::make_unique<ChainDecoder>(headers, rate, std::move(sink));
    } catch (const support::Error& e) {
      problem = e.what();
    }
  }
  r->Check("codec_private", chain != nullptr, problem);
  r->decoded = chain != nullptr;
  return chain;
}

// Every packet the demuxer delivers: the first three against the codec
// private data's headers, all against the file's own packets, all counted
// as decode counts them (by the chain decoder; without one, by their kind
// alone) and decoded while the chain decoder takes them. Returns why a
// later link could not be decoded, or nothing.
std::string ReadPackets(Demuxer& demuxer, const support::FileHost& host,
                        const std::vector<Bytes>& headers, ChainDecoder* chain,
                        PacketCheck* packetCheck, VerifyResult* r,
                        std::atomic<int64_t>* bytesRead) {
  bool headersMatch = headers.size() == 3;
  std::string chainProblem;
  int64_t delivered = 0, headerPackets = 0;
  DeliveredPacket packet;
  while (demuxer.Read(&packet)) {
    const int64_t index = delivered++;
    if (index < 3 && (static_cast<size_t>(index) >= headers.size() ||
                      packet.bytes != headers[static_cast<size_t>(index)])) {
      headersMatch = false;
    }
    const support::FilePacket* own = packetCheck->Add(packet.bytes, packet.time);
    if (bytesRead != nullptr) bytesRead->store(host.position());
    // Whether an identification header begins a link is the pages' to say.
    if (chain != nullptr && own != nullptr && own->identification) {
      chain->KnowLinkStart(own->startsLink);
    }
    if (IsVorbisHeader(packet.bytes)) ++headerPackets;
    if (chain == nullptr || !chainProblem.empty()) continue;
    try {
      chain->Add(packet.bytes, packet.time, own);
    } catch (const support::Error& e) {
      chainProblem = e.what();
    }
  }
  if (delivered < 3) headersMatch = false;
  r->Check("headers", headersMatch,
           "the first packets delivered are not the headers in the codec private data");
  r->packets = delivered;
  r->headerPackets = headerPackets;
  r->audioPackets = delivered - headerPackets;
  return chainProblem;
}

}  // namespace ogghost
