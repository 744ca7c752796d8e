// Reads an MCAP file with independent readers (@mcap/core's indexed and stream
// readers, @foxglove/rosmsg and @foxglove/rosmsg2-serialization for the CDR)
// and prints what it holds as JSON, for the recording tests to compare with
// what the simulated device sent. Every CRC the file carries is checked; a
// file that cannot be read ends with an error and a non-zero status.
//   node mcap_check.mjs FILE
import { readFile } from "node:fs/promises";
import { McapIndexedReader, McapStreamReader } from "@mcap/core";
import { parse } from "@foxglove/rosmsg";
import { MessageReader } from "@foxglove/rosmsg2-serialization";
import { crc32 } from "@foxglove/crc";

const bytes = new Uint8Array(await readFile(process.argv[2]));
const readable = {
  size: async () => BigInt(bytes.length),
  read: async (offset, length) => bytes.subarray(Number(offset), Number(offset + length)),
};

// The stream reader goes through every record, checking chunk CRCs.
const stream = new McapStreamReader({ validateCrcs: true });
stream.append(bytes);
const records = [];
for (let r; (r = stream.nextRecord()); ) records.push(r);
if (!stream.done()) throw new Error("the stream reader did not reach the end of the file");
const header = records.find((r) => r.type === "Header");
const footer = records.find((r) => r.type === "Footer");
const dataEnd = records.find((r) => r.type === "DataEnd");
if (!header || !footer || !dataEnd) throw new Error("header, data end or footer missing");

const schemas = new Map(records.filter((r) => r.type === "Schema").map((s) => [s.id, s]));
const channels = new Map(records.filter((r) => r.type === "Channel").map((c) => [c.id, c]));
const decoders = new Map();
for (const [id, c] of channels) {
  const s = schemas.get(c.schemaId);
  decoders.set(id, new MessageReader(parse(new TextDecoder().decode(s.data), { ros2: true })));
}
const streamMessages = records.filter((r) => r.type === "Message");

const out = {
  profile: header.profile,
  schemas: [...schemas.values()].map((s) => ({ id: s.id, name: s.name, encoding: s.encoding })),
  channels: [...channels.values()].map((c) => ({
    id: c.id, topic: c.topic, messageEncoding: c.messageEncoding, schemaId: c.schemaId, metadata: Object.fromEntries(c.metadata),
  })),
  summary: footer.summaryStart !== 0n,
};

// The data section's CRC covers the file from its first byte to the data end record.
if (dataEnd.dataSectionCrc !== 0) {
  // Data end: opcode 0x0f, length 4, CRC; found from the footer's summary start or the bare ending.
  const end = footer.summaryStart !== 0n ? Number(footer.summaryStart) - 13 : bytes.length - 8 - 29 - 13;
  if (bytes[end] !== 0x0f) throw new Error("data end record not where the footer says");
  const crc = crc32(bytes.subarray(0, end));
  if (crc !== dataEnd.dataSectionCrc) throw new Error(`data section CRC ${crc}, the file says ${dataEnd.dataSectionCrc}`);
}

let messages = streamMessages;
if (out.summary) {
  // The indexed reader checks the summary CRC and reads through the chunk indexes.
  const indexed = await McapIndexedReader.Initialize({ readable });
  const s = indexed.statistics;
  out.statistics = {
    messageCount: Number(s.messageCount),
    chunkCount: s.chunkCount,
    channelCount: s.channelCount,
    schemaCount: s.schemaCount,
    messageStartTime: s.messageStartTime.toString(),
    messageEndTime: s.messageEndTime.toString(),
    channelMessageCounts: Object.fromEntries([...s.channelMessageCounts].map(([k, v]) => [k, Number(v)])),
  };
  out.chunkIndexes = indexed.chunkIndexes.length;
  const viaIndex = [];
  for await (const m of indexed.readMessages()) viaIndex.push(m);
  if (viaIndex.length !== streamMessages.length) throw new Error(`indexed reader: ${viaIndex.length} messages, stream: ${streamMessages.length}`);
  for (let i = 0; i < viaIndex.length; ++i) {
    const a = viaIndex[i], b = streamMessages[i];
    if (a.logTime !== b.logTime || a.channelId !== b.channelId || Buffer.compare(a.data, b.data) !== 0)
      throw new Error(`message ${i} differs between the indexed and the stream reader`);
  }
  messages = viaIndex;
}

const plain = (v) => (ArrayBuffer.isView(v) ? Array.from(v) : typeof v === "bigint" ? v.toString() : v);
out.messages = messages.map((m) => {
  const msg = decoders.get(m.channelId).readMessage(m.data);
  const flat = {};
  for (const [k, v] of Object.entries(msg)) {
    if (k === "header") continue;
    flat[k] = v && typeof v === "object" && !ArrayBuffer.isView(v) ? Object.fromEntries(Object.entries(v).map(([a, b]) => [a, plain(b)])) : plain(v);
  }
  return {
    topic: channels.get(m.channelId).topic,
    logTime: m.logTime.toString(),
    publishTime: m.publishTime.toString(),
    stamp: (BigInt(msg.header.stamp.sec) * 1000000000n + BigInt(msg.header.stamp.nanosec)).toString(),
    frameId: msg.header.frame_id,
    ...flat,
  };
});
process.stdout.write(JSON.stringify(out));
