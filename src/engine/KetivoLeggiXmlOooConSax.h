// Collects the character data of an OpenDocument "content.xml" and delivers it
// in chunks, one whenever a paragraph-like element ends.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quelvano {

class TXmlParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TLeggiXmlOooConSax {
public:
    virtual ~TLeggiXmlOooConSax() = default;

    // Receives the qualified name of the element that ended and the chunk; the
    // receiver may change the chunk text, which is dropped afterwards.
    std::function<void(const std::string& elementName, std::string& chunk)> OnChunk;

    // Set by the receiver to end the scan: no event is delivered after it.
    bool StopRequested = false;

    std::string ElementName;  // of the element whose end delivered the chunk
    std::string ChunkText;

    // Parses the XML document; throws TXmlParseError when it is not well formed
    // (a stop request is not an error).
    void Parse(std::string_view xml);

    // What the end of each delivering element appends to the chunk (one
    // character or none), or nullptr for an element whose end delivers nothing.
    static const char* FlushSuffix(std::string_view qualifiedName) noexcept;

protected:
    virtual void DoChunk();

private:
    friend struct ExpatCallbacks;
    void CharacterData(const char* text, int length);
    void EndElement(const char* qualifiedName);

    std::string pendingText_;
    void* reader_ = nullptr;  // the expat parser while Parse runs
};

}  // namespace quelvano
