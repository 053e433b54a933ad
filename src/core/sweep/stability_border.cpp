#include "sweep/stability_border.h"

#include <array>
#include <algorithm>
#include <deque>
#include <map>
#include <optional>

namespace regsim {
namespace {

// Halvings of a grid step: its 2^-30th part is far below what a drawing or
// a gain typed with a few digits can tell.
constexpr int kHalvings = 30;

bool inside(double rho) { return rho < 1.0; }

// A side of a cell: from grid point (ix, iy) one step along x or along y.
struct Edge {
  int ix;
  int iy;
  bool along_x;
  auto operator<=>(const Edge&) const = default;
};

class BorderGrid {
 public:
  BorderGrid(const MapAxis& x, const MapAxis& y, const std::vector<double>& radius, const RadiusAt& radius_at)
      : x_(x), y_(y), radius_(radius), radius_at_(radius_at) {}

  bool inside_at(int ix, int iy) const { return inside(radius_[index(ix, iy)]); }

  bool crossed(const Edge& e) const {
    return inside_at(e.ix, e.iy) != (e.along_x ? inside_at(e.ix + 1, e.iy) : inside_at(e.ix, e.iy + 1));
  }

  // Where ρ = 1 on the side, by halving between its ends on the drawn axis.
  GainPoint crossing(const Edge& e) const {
    const MapAxis& axis = e.along_x ? x_ : y_;
    const int i = e.along_x ? e.ix : e.iy;
    double start = axis.place(axis.value(i));
    double end = axis.place(axis.value(i + 1));
    const bool start_inside = inside_at(e.ix, e.iy);
    for (int k = 0; k < kHalvings; ++k) {
      const double middle = 0.5 * (start + end);
      (inside(radius_at_(at(e, axis.gain_at(middle)))) == start_inside ? start : end) = middle;
    }
    return at(e, axis.gain_at(0.5 * (start + end)));
  }

  // Whether the middle of the cell at (ix, iy) is stable: it decides which
  // corners a saddle cell cuts off.
  bool centre_inside(int ix, int iy) const {
    const double px = 0.5 * (x_.place(x_.value(ix)) + x_.place(x_.value(ix + 1)));
    const double py = 0.5 * (y_.place(y_.value(iy)) + y_.place(y_.value(iy + 1)));
    return inside(radius_at_({x_.gain_at(px), y_.gain_at(py)}));
  }

 private:
  std::size_t index(int ix, int iy) const {
    return static_cast<std::size_t>(iy) * static_cast<std::size_t>(x_.count) + static_cast<std::size_t>(ix);
  }
  GainPoint at(const Edge& e, double gain) const {
    return e.along_x ? GainPoint{gain, y_.value(e.iy)} : GainPoint{x_.value(e.ix), gain};
  }

  const MapAxis& x_;
  const MapAxis& y_;
  const std::vector<double>& radius_;
  const RadiusAt& radius_at_;
};

// The four sides of a cell in turn around it, and the corner each pair of
// neighbouring sides meets at: bottom, right, top, left; corners
// bottom-right, top-right, top-left, bottom-left.
std::array<Edge, 4> sides_of(int ix, int iy) {
  return {Edge{ix, iy, true}, Edge{ix + 1, iy, false}, Edge{ix, iy + 1, true}, Edge{ix, iy, false}};
}

}  // namespace

std::vector<BorderSegment> stability_border(const MapAxis& x, const MapAxis& y, const std::vector<double>& radius,
                                            const RadiusAt& radius_at, std::size_t threads,
                                            const std::atomic<bool>& cancelled, const WorkerThreads& workers) {
  const BorderGrid grid(x, y, radius, radius_at);
  std::vector<Edge> edges;
  for (int iy = 0; iy < y.count; ++iy) {
    for (int ix = 0; ix < x.count; ++ix) {
      if (ix + 1 < x.count && grid.crossed({ix, iy, true})) edges.push_back({ix, iy, true});
      if (iy + 1 < y.count && grid.crossed({ix, iy, false})) edges.push_back({ix, iy, false});
    }
  }
  // The halvings are the costly part; each side is narrowed once, by
  // whichever thread takes it, for both cells it bounds.
  std::vector<GainPoint> points(edges.size());
  std::atomic<std::size_t> next{0};
  workers.run(std::max<std::size_t>(1, std::min(threads, edges.size())), [&](std::size_t) {
    for (std::size_t i; !cancelled && (i = next++) < edges.size();) points[i] = grid.crossing(edges[i]);
  });
  std::map<Edge, GainPoint> at;
  for (std::size_t i = 0; i < edges.size(); ++i) at.emplace(edges[i], points[i]);

  std::vector<BorderSegment> segments;
  for (int iy = 0; iy + 1 < y.count && !cancelled; ++iy) {
    for (int ix = 0; ix + 1 < x.count; ++ix) {
      const std::array<Edge, 4> sides = sides_of(ix, iy);
      std::vector<GainPoint> cut;
      for (const Edge& side : sides) {
        if (const auto found = at.find(side); found != at.end()) cut.push_back(found->second);
      }
      if (cut.size() == 2) {
        segments.push_back({cut[0], cut[1]});
      } else if (cut.size() == 4) {
        // A saddle: the line cuts off the two corners that differ from the
        // middle of the cell, each between the two sides meeting there.
        const bool centre = grid.centre_inside(ix, iy);
        const std::array<bool, 4> corner{grid.inside_at(ix + 1, iy), grid.inside_at(ix + 1, iy + 1),
                                         grid.inside_at(ix, iy + 1), grid.inside_at(ix, iy)};
        for (std::size_t k = 0; k < 4; ++k) {
          if (corner[k] != centre) segments.push_back({cut[k], cut[(k + 1) % 4]});
        }
      }
    }
  }
  return segments;
}

std::vector<std::vector<GainPoint>> border_lines(const std::vector<BorderSegment>& segments) {
  const auto key = [](const GainPoint& p) { return std::pair(p.x, p.y); };
  std::multimap<std::pair<double, double>, std::size_t> ends;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    ends.emplace(key(segments[i].from), i);
    ends.emplace(key(segments[i].to), i);
  }
  std::vector<bool> used(segments.size(), false);
  // The unused segment that ends at `p`, and its other end.
  const auto next_from = [&](const GainPoint& p) -> std::optional<GainPoint> {
    const auto [first, last] = ends.equal_range(key(p));
    for (auto it = first; it != last; ++it) {
      if (used[it->second]) continue;
      used[it->second] = true;
      const BorderSegment& s = segments[it->second];
      return s.from == p ? s.to : s.from;
    }
    return std::nullopt;
  };
  std::vector<std::vector<GainPoint>> lines;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (used[i]) continue;
    used[i] = true;
    std::deque<GainPoint> line{segments[i].from, segments[i].to};
    while (const auto p = next_from(line.back())) line.push_back(*p);
    while (const auto p = next_from(line.front())) line.push_front(*p);
    lines.emplace_back(line.begin(), line.end());
  }
  return lines;
}

}  // namespace regsim
