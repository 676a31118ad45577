// Counts the legal move sequences of a Chu Shogi position under lishogi's
// rules, as shogiops implements them, with two restrictions that a mate
// solver needs: a move that leaves the mover's own King or Prince attacked
// is not counted (lishogi itself lets a player move into check), and moves
// of one piece that lead to the same position are counted once (a Lion
// reaches a square two steps away both by a jump and by two steps over an
// empty square, and passes over any empty neighbour).
//   node perft.mjs "<sfen>" <depth>      prints the counts of depths 1..depth
//   node perft.mjs --list <file> <depth>  one SFEN a line in the file; prints
//                                         each one's count at depth, or "-"
//                                         when the side not to move is in check
import { readFileSync } from 'node:fs';
import { makeBoardSfen, parseSfen } from 'shogiops/sfen';
import { opposite } from 'shogiops/util';
import { secondLionStepDests } from 'shogiops/variant/chushogi';
import { pieceCanPromote, pieceForcePromote } from 'shogiops/variant/util';

const LION_POWER = ['lion', 'lionpromoted', 'eagle', 'falcon'];

// Every move of the side to move, each as shogiops plays it: a two-step move
// has midStep = the first step and to = the final square.
function moves(pos) {
  const out = [];
  for (const [from, dests] of pos.allMoveDests()) {
    const piece = pos.board.get(from);
    for (const to of dests) {
      if (pieceCanPromote('chushogi')(piece, from, to, pos.board.get(to))) {
        out.push({ from, to, promotion: true });
        if (!pieceForcePromote('chushogi')(piece, to)) out.push({ from, to });
      } else out.push({ from, to });
      if (LION_POWER.includes(piece.role))
        for (const last of secondLionStepDests(pos, from, to))
          out.push({ from, to: last, midStep: to });
    }
  }
  return out;
}

function legal_children(pos) {
  const mover = pos.turn, seen = new Set(), out = [];
  for (const m of moves(pos)) {
    const child = pos.clone();
    child.play(m);
    if (child.isCheck(mover)) continue;
    const key = `${m.from} ${makeBoardSfen('chushogi', child.board)} ${child.lastLionCapture}`;
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(child);
  }
  return out;
}

function perft(pos, depth) {
  if (depth === 0) return 1;
  const children = legal_children(pos);
  if (depth === 1) return children.length;
  let n = 0;
  for (const c of children) n += perft(c, depth - 1);
  return n;
}

function position(sfen) {
  const parsed = parseSfen('chushogi', sfen, false);
  if (parsed.isErr) {
    console.error(`bad SFEN ${sfen}: ${parsed.error.message}`);
    process.exit(2);
  }
  return parsed.value;
}

const args = process.argv.slice(2);
if (args[0] === '--list') {
  const depth = Number(args[2]);
  for (const sfen of readFileSync(args[1], 'utf8').split('\n').filter(line => line !== '')) {
    const pos = position(sfen);
    console.log(pos.isCheck(opposite(pos.turn)) ? '-' : `${perft(pos, depth)}`);
  }
} else {
  const pos = position(args[0]), depth = Number(args[1]);
  for (let d = 1; d <= depth; d++) console.log(`${d} ${perft(pos, d)}`);
}
