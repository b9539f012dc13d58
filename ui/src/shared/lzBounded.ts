// lz-string's URI-component form, decoded with a bound on what it may produce. The library's own decoder
// builds the whole output before its length can be looked at, and a crafted stream of a hundred kilobytes grows
// its dictionary entries by one character each, so its output (and the dictionary) grows with the square of the
// input. This decoder counts the characters it has produced and gives up as soon as they pass the limit; each
// new dictionary entry is the last output and one character, so the dictionary stays within the same bound.

const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-$";
const values: ReadonlyMap<string, number> = new Map([...alphabet].map((c, i) => [c, i]));

/** Why a stream was not decoded: it ends early or refers to an entry it never made, or it holds more than
 * allowed. */
export type LzFailure = "invalid" | "too-large";

/** The text held by `input`, or the reason it is not given. A blank reads as "+", as the library's decoder has
 * it. `maxLength` bounds the output's length. */
export function decompressUriBounded(input: string, maxLength: number): { text: string } | { failure: LzFailure } {
  if (input === "") return { failure: "invalid" };
  const text = input.replace(/ /g, "+");
  let bitsRead = 0;
  let value = 0;

  // Six bits a character, highest first; a character outside the alphabet, and everything past the end, reads
  // as zeros, as in the library.
  const readBits = (count: number): number => {
    let result = 0;
    for (let power = 1, i = 0; i < count; i++, power <<= 1) {
      const offset = bitsRead % 6;
      if (offset === 0) value = values.get(text.charAt(bitsRead / 6)) ?? 0;
      if (value & (32 >> offset)) result |= power;
      bitsRead++;
    }
    return result;
  };
  // The number of characters the library's reader has taken in by now: it takes the next one as soon as the
  // last bit of one is read.
  const charactersTaken = () => Math.floor(bitsRead / 6) + 1;

  const dictionary: string[] = ["", "", ""];
  let enlargeIn = 4;
  let numBits = 3;
  const out: string[] = [];

  const first = readBits(2);
  if (first === 2) return { failure: "invalid" };
  let w = String.fromCharCode(readBits(first === 0 ? 8 : 16));
  dictionary[3] = w;
  out.push(w);
  let outLength = 1;

  for (;;) {
    if (charactersTaken() > text.length) return { failure: "invalid" };
    let c = readBits(numBits);
    if (c === 2) return { text: out.join("") };
    if (c === 0 || c === 1) {
      dictionary.push(String.fromCharCode(readBits(c === 0 ? 8 : 16)));
      c = dictionary.length - 1;
      enlargeIn--;
    }
    if (enlargeIn === 0) {
      enlargeIn = 2 ** numBits;
      numBits++;
    }
    let entry: string;
    if (c < dictionary.length) entry = dictionary[c];
    else if (c === dictionary.length) entry = w + w.charAt(0);
    else return { failure: "invalid" };
    outLength += entry.length;
    if (outLength > maxLength) return { failure: "too-large" };
    out.push(entry);
    dictionary.push(w + entry.charAt(0));
    enlargeIn--;
    w = entry;
    if (enlargeIn === 0) {
      enlargeIn = 2 ** numBits;
      numBits++;
    }
  }
}
