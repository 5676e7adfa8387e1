/*
 * Shifts and turns lists of line and arc entities in place, and sums the signed area and first
 * moment they enclose. Each entity contributes the region between itself and the origin: a
 * triangle for a line, that triangle corrected by a circular segment for an arc. These terms add
 * up to the enclosed area only round a closed outline, so CLSCRV rejects a list whose last end
 * misses the first start, while CRVMOM bridges the gap with a straight segment.
 */
#include "fem2d/geometry/transforms.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/geometry/vectors.h"
#include "lib2d/format.h"

namespace kal {

void CRVMOV(std::int32_t NE, double* ENT, double DX, double DY) {
  for (std::int32_t i = 1; i <= NE; ++i) {
    double* e = ENT + kEntityWords * (i - 1);
    e[1] += DX;
    e[3] += DX;
    e[2] += DY;
    e[4] += DY;
  }
}

void CRVROT(std::int32_t NE, double* ENT, double ANG, double CX, double CY) {
  for (std::int32_t i = 1; i <= NE; ++i) {
    double* e = ENT + kEntityWords * (i - 1);
    // Words 1-2 and 3-4 are both absolute points, so each pair turns about (CX, CY) whether the
    // second is an end or a centre.
    for (int w = 1; w <= 3; w += 2) {
      double v[2] = {e[w] - CX, e[w + 1] - CY};
      VROT(v, ANG);
      e[w] = CX + v[0];
      e[w + 1] = CY + v[1];
    }
  }
}

void ARCMOM(const double* S, const double* C, double SWEEP, double& AREA, double& XMOM) {
  const double c[2] = {C[0], C[1]};
  AREA = 0.0;
  XMOM = 0.0;
  // The centroid formula divides by theta - sin(theta), which vanishes as the sweep does.
  if (std::fabs(SWEEP) <= 1.0E-5) return;
  // Pieces of at most half a turn keep a usable chord; a full circle would have none. A sweep of
  // 3π/2 becomes two of 3π/4.
  const int pieces = std::fabs(SWEEP) > GEO_PI ? 2 : 1;
  const double w = pieces == 2 ? SWEEP / 2.0 : SWEEP;
  const double theta = std::fabs(w);
  double sp[2] = {S[0], S[1]};
  double area = 0.0;
  double xmom = 0.0;
  for (int k = 1; k <= pieces; ++k) {
    const double v[2] = {sp[0] - c[0], sp[1] - c[1]};
    const double R = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    if (R <= 1.0E-10) return;  // a degenerate arc adds nothing
    double e[2] = {v[0], v[1]};
    VROT(e, w);
    e[0] += c[0];
    e[1] += c[1];
    double ta = 0.0;
    double tm = 0.0;
    TRIMOM(sp, e, ta, tm);

    // Circular segment between the chord and the arc, with its centroid on the middle radius.
    const double sint = std::sin(theta);
    const double sega = R * R * (theta - sint) / 2.0;
    double m[2] = {v[0], v[1]};
    VROT(m, w / 2.0);
    // Centroid distances from the centre: g1 for the sector, g2 for its triangle. The segment is
    // sector minus triangle, weighted by q; with R = 1 and theta = π/2, d is about 0.826.
    const double g1 = 4.0 * R * std::sin(theta / 2.0) / (3.0 * theta);
    const double g2 = 2.0 * R * std::cos(theta / 2.0) / 3.0;
    const double q = sint / (theta - sint);
    const double d = g1 * (1.0 + q) - g2 * q;
    const double xc = c[0] + d * m[0] / R;
    const double mx = c[0] + m[0] - sp[0];
    const double my = c[1] + m[1] - sp[1];
    // Positive when the arc bulges to the right of its chord, as a counter-clockwise arc does; the
    // segment then adds to the triangle, otherwise it is subtracted.
    const double side = mx * (e[1] - sp[1]) - my * (e[0] - sp[0]);
    if (side >= 0.0) {
      area += ta + sega;
      xmom += tm + sega * xc;
    } else {
      area += ta - sega;
      xmom += tm - sega * xc;
    }
    sp[0] = e[0];
    sp[1] = e[1];
  }
  AREA = area;
  XMOM = xmom;
}

namespace {

// End point of an entity: a line's end, or an arc's start turned about its centre by its sweep.
void entityEnd(const double* e, double* end) {
  if (e[0] == 1.0) {
    end[0] = e[3];
    end[1] = e[4];
    return;
  }
  end[0] = e[1] - e[3];
  end[1] = e[2] - e[4];
  VROT(end, e[5]);
  end[0] += e[3];
  end[1] += e[4];
}

// Area and first moment summed over the NE entities (lines by TRIMOM, arcs by ARCMOM).
void entityMoments(const double* ENT, std::int32_t NE, double& AREA, double& XMOM) {
  AREA = 0.0;
  XMOM = 0.0;
  for (std::int32_t i = 1; i <= NE; ++i) {
    const double* e = entityAt(ENT, i);
    double a = 0.0;
    double m = 0.0;
    if (e[0] == 1.0) {
      TRIMOM(e + 1, e + 3, a, m);
    } else {
      ARCMOM(e + 1, e + 3, e[5], a, m);
    }
    AREA += a;
    XMOM += m;
  }
}

}  // namespace

void CLSCRV(const double* ENT, std::int32_t NE, double& AREA, double& XMOM, std::int32_t& IERR) {
  IERR = 0;
  bool closed = NE >= 1;
  if (closed) {
    double end[2];
    entityEnd(entityAt(ENT, NE), end);
    // Only the joint from last to first is tested, not those between entities.
    closed = pointDistance(entityAt(ENT, 1) + 1, end) <= 1.0E-7;
  }
  if (!closed) {
    writeFmt(IOUT, "(/,'  NOT CLOSED CURVE ERROR',//)");
    IERR = 1;
    return;
  }
  entityMoments(ENT, NE, AREA, XMOM);
}

void CRVMOM(const double* ENT, std::int32_t NE, double& AREA, double& XMOM) {
  AREA = 0.0;
  XMOM = 0.0;
  if (NE < 1) return;
  double end[2];
  entityEnd(entityAt(ENT, NE), end);
  const double* start = entityAt(ENT, 1) + 1;
  double a = 0.0, m = 0.0;
  // Kept in a and m because entityMoments overwrites AREA and XMOM.
  if (pointDistance(start, end) > 1.0E-7) TRIMOM(end, start, a, m);
  entityMoments(ENT, NE, AREA, XMOM);
  AREA += a;
  XMOM += m;
}

}  // namespace kal
