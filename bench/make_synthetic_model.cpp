// Writes a synthetic main-chain model for timing runs: straight chains of residues along a with
// 3.8 Å between CAs, the chains in lanes 5.5 Å apart along b and in layers 4.5 Å apart along c,
// all within the part of the cell whose z lies below ZFRACTION (1 when not given). Placed in
// the asymmetric slab of its space group (ZFRACTION = 1 / number of operators for most
// primitive groups), the model meets its symmetry copies only near the slab's faces, as a real
// model does; when the residues do not fit, further passes fill the same room again, shifted.
// CELL is a cubic edge or a,b,c,alpha,beta,gamma.
// Usage: make_synthetic_model RESIDUES CELL "SPACE GROUP" OUT.pdb [ZFRACTION]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Orthogonal Å from cell fractions, with a along X and b in the XY plane (the PDB frame).
struct Frame {
  double m[3][3];
  explicit Frame(const double cell[6]) {
    const double degree = M_PI / 180.0;
    const double ca = std::cos(cell[3] * degree), cb = std::cos(cell[4] * degree);
    const double cg = std::cos(cell[5] * degree), sg = std::sin(cell[5] * degree);
    const double v = std::sqrt(1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg);
    const double rows[3][3] = {{cell[0], cell[1] * cg, cell[2] * cb},
                               {0.0, cell[1] * sg, cell[2] * (ca - cb * cg) / sg},
                               {0.0, 0.0, cell[2] * v / sg}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[i][j] = rows[i][j];
  }
  void orthogonal(const double f[3], double out[3]) const {
    for (int i = 0; i < 3; ++i) out[i] = m[i][0] * f[0] + m[i][1] * f[1] + m[i][2] * f[2];
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: %s RESIDUES CELL \"SPACE GROUP\" OUT.pdb [ZFRACTION]\n", argv[0]);
    return 1;
  }
  const int residues = std::atoi(argv[1]);
  double cell[6] = {0, 0, 0, 90, 90, 90};
  const int given = std::sscanf(argv[2], "%lf,%lf,%lf,%lf,%lf,%lf", &cell[0], &cell[1], &cell[2],
                                &cell[3], &cell[4], &cell[5]);
  if (given == 1) cell[1] = cell[2] = cell[0];
  else if (given != 6) return 1;
  const double zFraction = argc == 6 ? std::atof(argv[5]) : 1.0;
  const std::string group = argv[3];
  std::FILE* out = std::fopen(argv[4], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "CRYST1%9.3f%9.3f%9.3f%7.2f%7.2f%7.2f %-11s\n", cell[0], cell[1], cell[2],
               cell[3], cell[4], cell[5], group.c_str());

  // Room in the cell: residues per chain along a, lanes along b, layers along c (2 Å margins).
  const int perChain = std::clamp(static_cast<int>((cell[0] - 4.0) / 3.8), 1, 100);
  const int lanes = std::max(1, static_cast<int>((cell[1] - 4.0) / 5.5));
  const int layers = std::max(1, static_cast<int>((zFraction * cell[2] - 4.0) / 4.5) + 1);
  const Frame frame(cell);
  const char* names[] = {"ALA", "GLY", "SER", "PRO", "LEU"};
  const char* atoms[] = {" N  ", " CA ", " CB ", " C  ", " O  "};
  const double offsets[5][3] = {{-1.2, 0.8, 0.0}, {0, 0, 0}, {0.0, -1.0, 1.1}, {1.3, 0.6, 0.0},
                                {1.6, 1.7, 0.3}};
  int serial = 0;
  for (int r = 0; r < residues; ++r) {
    const int chain = r / perChain, inChain = r % perChain;
    const int pass = chain / (lanes * layers);
    const double f[3] = {(2.0 + 3.8 * inChain + 1.9 * (pass % 2)) / cell[0],
                         (2.0 + 5.5 * (chain % lanes) + 3.0 * (pass % 2)) / cell[1],
                         (2.0 + 4.5 * ((chain / lanes) % layers) + 2.5 * (pass / 2 % 2)) / cell[2]};
    double ca[3];
    frame.orthogonal(f, ca);
    const char chainId = static_cast<char>('A' + chain % 26);
    for (int a = 0; a < 5; ++a) {
      std::fprintf(out, "ATOM  %5d %s %s %c%4d    %8.3f%8.3f%8.3f  1.00 20.00           %c\n",
                   ++serial % 100000, atoms[a], names[r % 5], chainId, inChain % 10000 + 1,
                   ca[0] + offsets[a][0], ca[1] + offsets[a][1], ca[2] + offsets[a][2],
                   a == 4 ? 'O' : a == 0 ? 'N' : 'C');
    }
  }
  std::fprintf(out, "END\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
