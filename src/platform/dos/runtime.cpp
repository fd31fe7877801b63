// The few library functions that the compiler calls by name (block copies,
// comparisons, string_view's length). There is no C library in real mode.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
    void* to = destination;
    asm volatile("rep movsb" : "+D"(to), "+S"(source), "+c"(count) : : "memory");
    return destination;
}

// Copies backwards when the destination lies above the source, so that an
// overlapping tail is read before it is overwritten.
void* memmove(void* destination, const void* source, size_t count) {
    if (destination <= source || count == 0) return memcpy(destination, source, count);
    void* to = static_cast<uint8_t*>(destination) + count - 1;
    const void* from = static_cast<const uint8_t*>(source) + count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    return destination;
}

void* memset(void* destination, int value, size_t count) {
    void* to = destination;
    asm volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
    return destination;
}

int memcmp(const void* left, const void* right, size_t count) {
    const auto* a = static_cast<const uint8_t*>(left);
    const auto* b = static_cast<const uint8_t*>(right);
    for (size_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

void* memchr(const void* block, int value, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] == static_cast<uint8_t>(value)) return const_cast<uint8_t*>(bytes + i);
    }
    return nullptr;
}

size_t strlen(const char* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

}  // extern "C"
