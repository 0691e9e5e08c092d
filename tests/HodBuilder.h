#pragma once

// A small byte builder for HOD fixtures: every fixture states its fields.
//
//   HodBuilder b;
//   b.Typed("FORM", "VERS", [](HodBuilder& c) { c.Long(512); });
//   b.Id("LMIP").LengthBE(40).Name("tex[0]") ...

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::test {

class HodBuilder {
public:
    using Body = std::function<void(HodBuilder&)>;

    HodBuilder& Id(std::string_view id) {
        for (size_t i = 0; i < 4; ++i) bytes_.push_back(i < id.size() ? static_cast<uint8_t>(id[i]) : 0);
        return *this;
    }
    HodBuilder& Long(int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(u >> (8 * i)));
        return *this;
    }
    HodBuilder& LongBE(int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        for (int i = 3; i >= 0; --i) bytes_.push_back(static_cast<uint8_t>(u >> (8 * i)));
        return *this;
    }
    HodBuilder& Short(int16_t v) {
        const auto u = static_cast<uint16_t>(v);
        bytes_.push_back(static_cast<uint8_t>(u));
        bytes_.push_back(static_cast<uint8_t>(u >> 8));
        return *this;
    }
    HodBuilder& Float(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return Long(static_cast<int32_t>(u));
    }
    HodBuilder& Floats(std::initializer_list<float> fs) {
        for (float f : fs) Float(f);
        return *this;
    }
    HodBuilder& Byte(uint8_t b) {
        bytes_.push_back(b);
        return *this;
    }
    HodBuilder& Raw(std::string_view s) {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        return *this;
    }
    HodBuilder& Raw(const std::vector<uint8_t>& b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    HodBuilder& Zeros(size_t n) {
        bytes_.insert(bytes_.end(), n, 0);
        return *this;
    }
    // Counted name: 32-bit little-endian count, then the bytes.
    HodBuilder& Name(std::string_view s) {
        Long(static_cast<int32_t>(s.size()));
        return Raw(s);
    }

    // A chunk whose big-endian length counts everything the body writes.
    HodBuilder& Chunk(std::string_view id, const Body& body) {
        Id(id);
        const size_t at = bytes_.size();
        LongBE(0);
        body(*this);
        PatchBE(at, static_cast<int32_t>(bytes_.size() - at - 4));
        return *this;
    }
    // A FORM or NRML chunk: id, length, type, then the body; the length counts
    // the type and the body.
    HodBuilder& Typed(std::string_view id, std::string_view type, const Body& body) {
        return Chunk(id, [&](HodBuilder& b) {
            b.Id(type);
            body(b);
        });
    }

    void PatchBE(size_t at, int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(u >> (8 * (3 - i)));
    }

    size_t Size() const { return bytes_.size(); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::vector<uint8_t>& MutableBytes() { return bytes_; }

    void WriteTo(const std::filesystem::path& path) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    }

    // The three chunks every HOD file starts with: FORM VERS, FORM NAME and
    // the header of FORM HVMD (its length patched by EndHVMD()).
    HodBuilder& Start(std::string_view modelName = "Test Model", int32_t version = 512) {
        Typed("FORM", "VERS", [&](HodBuilder& b) { b.Long(version); });
        Typed("FORM", "NAME", [&](HodBuilder& b) { b.Raw(modelName); });
        Id("FORM");
        hvmdAt_ = bytes_.size();
        LongBE(0);
        return Id("HVMD");
    }
    HodBuilder& EndHVMD() {
        PatchBE(hvmdAt_, static_cast<int32_t>(bytes_.size() - hvmdAt_ - 4));
        return *this;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t hvmdAt_ = 0;
};

}  // namespace tessary::test
