/* lwIP's options for the userspace stack behind the WireGuard tunnel.
 *
 * One point-to-point interface, TCP only in practice, packets that arrive
 * already authenticated by the tunnel, and peers across the internet: windows
 * of megabytes (with window scaling) so that a connection is not capped at
 * 64 KiB in flight, selective acknowledgements for what arrives out of order,
 * memory from malloc instead of fixed pools. */
#ifndef QV_LWIPOPTS_H
#define QV_LWIPOPTS_H

#define NO_SYS 0
#define LWIP_SOCKET 0
#define LWIP_NETCONN 0
#define LWIP_NETIF_API 0

/* Raw API calls from any thread while holding the core lock; received
 * packets enter the stack under that lock instead of through its mailbox. */
#define LWIP_TCPIP_CORE_LOCKING 1
#define LWIP_TCPIP_CORE_LOCKING_INPUT 1

/* Heap memory, sized by use: thousands of segments in flight per connection
 * would need pools of absurd size. */
#define MEM_LIBC_MALLOC 1
#define MEMP_MEM_MALLOC 1
#define MEM_USE_POOLS 0
#if defined __LP64__
#define MEM_ALIGNMENT 8
#else
#define MEM_ALIGNMENT 4
#endif

#define LWIP_IPV4 1
#define LWIP_IPV6 1
#define LWIP_ICMP 1
#define LWIP_ICMP6 1
#define LWIP_RAW 0
#define LWIP_UDP 1
#define LWIP_TCP 1
#define LWIP_ARP 0
#define LWIP_ETHERNET 0
#define LWIP_IGMP 0
#define LWIP_DHCP 0
#define LWIP_AUTOIP 0
#define LWIP_DNS 0
#define IP_FORWARD 0
#define LWIP_IPV6_FORWARD 0
#define LWIP_IPV6_MLD 0
#define LWIP_IPV6_AUTOCONFIG 0
#define LWIP_IPV6_SEND_ROUTER_SOLICIT 0
#define LWIP_IPV6_DUP_DETECT_ATTEMPTS 0
#define LWIP_ND6_ALLOW_RA_UPDATES 0
#define LWIP_NETIF_LOOPBACK 1
#define LWIP_HAVE_LOOPIF 0
#define LWIP_NETIF_TX_SINGLE_PBUF 1
#define LWIP_RANDOMIZE_INITIAL_LOCAL_PORTS 1
#define SO_REUSE 1

/* TCP: 4 MiB windows both ways (scale 2^7 allows up to 8 MiB), which is
 * 80 MB/s at a 50 ms round trip. The receive window only opens as the
 * application reads, so a slow reader holds at most one window per
 * connection. */
#define TCP_MSS 1460
#define LWIP_WND_SCALE 1
#define TCP_RCV_SCALE 7
#define TCP_WND (4 * 1024 * 1024)
#define TCP_SND_BUF (4 * 1024 * 1024)
#define TCP_SND_QUEUELEN ((4 * TCP_SND_BUF + TCP_MSS - 1) / TCP_MSS)
#define TCP_SNDLOWAT (32 * 1024)
#define TCP_SNDQUEUELOWAT (TCP_SND_QUEUELEN / 2)
#define TCP_QUEUE_OOSEQ 1
#define LWIP_TCP_SACK_OUT 1
#define LWIP_TCP_MAX_SACK_NUM 4
#define LWIP_TCP_KEEPALIVE 1
#define LWIP_CHECKSUM_ON_COPY 1
/* lwIP counts retransmission timeouts in ticks of twice this interval: at
 * its default of 250 ms the least timeout is half a second, and a loss that
 * fast retransmit cannot repair stalls a fast connection for that long. At
 * 50 ms the ticks are 100 ms, with a floor of 200 ms (as Linux has) so that
 * a delayed ACK never looks like a loss. Delayed ACKs go out after 50 ms. */
#define TCP_TMR_INTERVAL 50
#define TCP_MIN_RTO_TICKS 2

/* TCP output is paced over the round trip (tcp-pacing.patch): a window let
 * out at once overruns the socket buffers of the tunnel's far end on long
 * paths. Up to 2 ms of the rate leave together, twice the pacing timer's
 * period, so that a late timer does not lower the rate. */
#define TCP_PACING 1
#define TCP_PACE_BURST_US 2000
#ifdef __cplusplus
extern "C" {
#endif
unsigned int qv_lwip_now_us(void);
void qv_lwip_wake_timers(void);
#ifdef __cplusplus
}
#endif
#define TCP_PACE_NOW_US() qv_lwip_now_us()
#define TCP_PACE_WAKE() qv_lwip_wake_timers()
/* After a loss the window grows back as CUBIC's (tcp-window-growth.patch):
 * Reno's one segment per round trip takes minutes to regain a window of
 * megabytes on a path of 50 ms. */
#define TCP_CUBIC 1
/* The tunnel has authenticated every packet it hands over (a forged or
 * damaged one fails its AEAD tag), so checking the IP and TCP checksums again
 * only costs time. Checksums are still computed on what we send. */
#define CHECKSUM_CHECK_IP 0
#define CHECKSUM_CHECK_UDP 0
#define CHECKSUM_CHECK_TCP 0
#define CHECKSUM_CHECK_ICMP 0
#define CHECKSUM_CHECK_ICMP6 0

#define LWIP_STATS 0
#define LWIP_STATS_DISPLAY 0
#define LWIP_NOASSERT_ON_ERROR 1

/* The core lock goes through our own functions: after releasing it they send
 * what the thread produced meanwhile, so no system call runs under it. */
void sys_check_core_locking(void);
#define LWIP_ASSERT_CORE_LOCKED() sys_check_core_locking()
void sys_mark_tcpip_thread(void);
#define LWIP_MARK_TCPIP_THREAD() sys_mark_tcpip_thread()
void qv_lwip_lock_core(void);
void qv_lwip_unlock_core(void);
#define LOCK_TCPIP_CORE() qv_lwip_lock_core()
#define UNLOCK_TCPIP_CORE() qv_lwip_unlock_core()

#endif /* QV_LWIPOPTS_H */
