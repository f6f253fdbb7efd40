// Writes a synthetic main-chain model for timing runs: chains of residues laid along x with
// 3.8 Å between CAs, the chains on a square lattice in y and z, in a cubic cell.
// Usage: make_synthetic_model RESIDUES CELL_EDGE "SPACE GROUP" OUT.pdb
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s RESIDUES CELL_EDGE \"SPACE GROUP\" OUT.pdb\n", argv[0]);
    return 1;
  }
  const int residues = std::atoi(argv[1]);
  const double edge = std::atof(argv[2]);
  const std::string group = argv[3];
  std::FILE* out = std::fopen(argv[4], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "CRYST1%9.3f%9.3f%9.3f%7.2f%7.2f%7.2f %-11s\n", edge, edge, edge, 90.0, 90.0,
               90.0, group.c_str());
  const int perChain = 100;
  const char* names[] = {"ALA", "GLY", "SER", "PRO", "LEU"};
  const char* atoms[] = {" N  ", " CA ", " CB ", " C  ", " O  "};
  const double offsets[5][3] = {{-1.2, 0.8, 0.0}, {0, 0, 0}, {0.0, -1.0, 1.1}, {1.3, 0.6, 0.0},
                                {1.6, 1.7, 0.3}};
  int serial = 0;
  const int lanes = static_cast<int>(edge / 12.0);
  for (int r = 0; r < residues; ++r) {
    const int chain = r / perChain, inChain = r % perChain;
    const double x = 2.0 + 3.8 * inChain + 1.9 * (chain % 2);
    const double y = 3.0 + 12.0 * (chain % lanes);
    const double z = 3.0 + 12.0 * ((chain / lanes) % lanes) + 5.0 * (chain / (lanes * lanes));
    const char chainId = static_cast<char>('A' + chain % 26);
    for (int a = 0; a < 5; ++a) {
      std::fprintf(out, "ATOM  %5d %s %s %c%4d    %8.3f%8.3f%8.3f  1.00 20.00           %c\n",
                   ++serial % 100000, atoms[a], names[r % 5], chainId, inChain + 1,
                   x + offsets[a][0], y + offsets[a][1], z + offsets[a][2], a == 4 ? 'O' : a == 0 ? 'N' : 'C');
    }
  }
  std::fprintf(out, "END\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
