/*
 * Lists the symbols a 64-bit ELF file exports, as demangled names. The file is read whole, then
 * the section headers lead to the dynamic symbol table and its linked string table. A file that
 * cannot be read or is not 64-bit ELF gives an empty list.
 */
#include "elf_symbols.h"

#include <cxxabi.h>
#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace testing_support {

namespace {

std::string Demangle(const char* name) {
  int status = 0;
  char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  // Names that are not mangled C++, such as plain C functions, fail here and are kept as they are.
  if (status != 0 || !text) return name;
  std::string out(text);
  std::free(text);
  return out;
}

template <typename T>
bool ReadAt(const std::string& file, size_t offset, T* out) {
  // Testing the offset first keeps the subtraction from wrapping below zero.
  if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
  std::memcpy(out, file.data() + offset, sizeof(T));
  return true;
}

}  // namespace

std::vector<std::string> ReadExportedSymbols(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Elf64_Ehdr header;
  if (!ReadAt(file, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64)
    return {};
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  for (size_t i = 0; i < sections.size(); ++i)
    if (!ReadAt(file, header.e_shoff + i * sizeof(Elf64_Shdr), &sections[i])) return {};

  std::vector<std::string> names;
  for (const Elf64_Shdr& table : sections) {
    // sh_link is the index of the string table that holds this table's names.
    if (table.sh_type != SHT_DYNSYM || table.sh_link >= sections.size()) continue;
    const Elf64_Shdr& strings = sections[table.sh_link];
    for (size_t at = 0; at + sizeof(Elf64_Sym) <= table.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      if (!ReadAt(file, table.sh_offset + at, &symbol)) break;
      const int binding = ELF64_ST_BIND(symbol.st_info);
      const bool visible = binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE;
      // Undefined symbols are imports, and local ones are not visible outside the file.
      if (symbol.st_shndx == SHN_UNDEF || !visible || symbol.st_name >= strings.sh_size) continue;
      names.push_back(Demangle(file.c_str() + strings.sh_offset + symbol.st_name));
    }
  }
  return names;
}

}  // namespace testing_support
